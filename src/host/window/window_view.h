// The window host's picture: an SDL2 window and renderer that show a scan-out frame at 4:3,
// centred with black bars, enlarged by nearest neighbour to a whole multiple and then smoothed
// to the window's size. Runs on the window's thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/window/options.h"
#include "host/window/view_scale.h"
#include "machine/machine.h"

struct WindowView {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* source = nullptr;    // the frame as scanned out (nearest sampling)
  SDL_Texture* enlarged = nullptr;  // the frame at a whole multiple (smooth sampling)
  int enlarged_w = 0, enlarged_h = 0;
  bool can_target = false;  // the renderer draws into textures (else one-step scaling)
  bool vsync = false;
  int max_texture_w = 0, max_texture_h = 0;  // 0: no limit
  int frame_w = 0, frame_h = 0;              // size of the frame in `source`
  std::string renderer_name;
  // With SDL's software renderer the picture is scaled here (view_scale.h), once for each new
  // frame or view size, into `scaled` at the view's size and the window's pixel layout, and
  // presented by a 1:1 copy; SDL's own stretches cost several times as much for every present.
  bool scale_here = false;
  std::vector<uint8_t> frame_rgba;  // the last frame, kept to scale again on a resize
  ViewScale scale;
  SDL_Texture* scaled = nullptr;
  int scaled_w = 0, scaled_h = 0;
  bool scaled_current = false;  // `scaled` holds the last frame at its size and filter
  SDL_Texture* overlay = nullptr;  // the help overlay (help_overlay.h), made when first shown
  bool overlay_shown = false;
  SDL_Texture* notice = nullptr;  // the notice (notice.h) on show, drawn anew for each one
  uint64_t notice_serial = 0;
  int notice_w = 0, notice_h = 0;
  WindowFilter filter = FILTER_SHARP;
  bool integer_scale = false;  // whole multiples of 320x240 only
  // Fullscreen as a borderless desktop-sized window, where the window manager does not do
  // desktop fullscreen (or there is none): the window's place and size before it.
  bool own_fullscreen = false;
  SDL_Rect windowed = {0, 0, 0, 0};
  SDL_Rect picture = {0, 0, 0, 0};  // where the last view_draw put the picture
  // Called by view_draw after the picture and before presenting (the frame inspector).
  void (*draw_over)(void* context) = nullptr;
  void* draw_over_context = nullptr;
};

// Opens the window (titled "polydemo", resizable, scale x 320x240 or for a scale of 0 the
// largest comfortable 4:3 size for the desktop, fullscreen when asked, with its minimum size
// made known to the window manager) and its renderer: accelerated with vsync where that can
// be had, else SDL's software renderer. SDL's video must be initialised. False with *error
// set when neither works.
const int VIEW_MIN_W = 160, VIEW_MIN_H = 120;
bool view_open(WindowView* view, int scale, bool fullscreen, std::string* error);
void view_close(WindowView* view);

// Puts a frame into the source texture (the frame may go away after the call).
void view_upload(WindowView* view, const ScanFrame* frame);
// Shows or hides the help overlay over the picture (drawn from the next view_draw on).
void view_show_overlay(WindowView* view, bool shown);
// Draws the last uploaded frame (black before the first), the overlay when shown, and presents it; nothing while the
// window is minimised. With vsync this waits for the display.
void view_draw(WindowView* view);
// Rebuilds the textures after the renderer lost them (SDL_RENDER_DEVICE_RESET or
// SDL_RENDER_TARGETS_RESET); the next upload fills the source again.
void view_reset_textures(WindowView* view);

// Switches between a window and fullscreen (the aspect stays 4:3): SDL's desktop fullscreen
// where the window manager does it, else a borderless window the size of the desktop, put
// back to its place and size when switched off.
void view_toggle_fullscreen(WindowView* view);
void view_set_fullscreen(WindowView* view, bool on);
bool view_fullscreen(const WindowView* view);
