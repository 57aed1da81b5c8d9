// The window host's picture (see window_view.h).
#include "host/window/window_view.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "host/window/help_overlay.h"
#include "host/window/notice.h"
#include "host/window/wm_fullscreen.h"
#include "host/window/view_layout.h"

namespace {

bool make_source(WindowView* view, std::string* error) {
  view->source = SDL_CreateTexture(view->renderer, SDL_PIXELFORMAT_RGBA32,
                                   SDL_TEXTUREACCESS_STREAMING, SCAN_MAX_WIDTH, SCAN_MAX_HEIGHT);
  if (!view->source) {
    if (error) *error = std::string("cannot make a texture: ") + SDL_GetError();
    return false;
  }
  SDL_SetTextureScaleMode(view->source, SDL_ScaleModeNearest);
  view->frame_w = view->frame_h = 0;
  return true;
}

// True when the renderer draws through OpenGL and that OpenGL is a software rasterizer (as under
// Xvfb): SDL's own software renderer then costs about half the processor time for the same
// picture.
bool opengl_is_software(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
  if (std::string(info.name).compare(0, 6, "opengl") != 0) return false;
  typedef const unsigned char* (*GetString)(unsigned int name);
  const unsigned int GL_RENDERER_NAME = 0x1F01;
  GetString get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = get_string ? get_string(GL_RENDERER_NAME) : nullptr;
  if (!name) return false;
  const std::string gl(reinterpret_cast<const char*>(name));
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
    if (gl.find(software) != std::string::npos) return true;
  return false;
}

// True when SDL_CreateRenderer will make SDL's software renderer whatever flags it is given:
// the user named it in SDL_RENDER_DRIVER.
bool software_renderer_asked() {
  const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  return driver && SDL_strcasecmp(driver, "software") == 0;
}

// SDL's software renderer draws into the window surface, and SDL would present that surface
// through a texture of an accelerated renderer (an OpenGL one, under Xvfb a software
// rasterizer that costs more than the drawing itself) unless told not to before the surface is
// first made. Told not to, X11 presents it by shared memory. A user's own setting of the hint
// (in the environment) wins over this one.
void present_surface_directly() { SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0"); }

// A renderer and its source texture, or nothing. Accelerated with vsync is tried first, then
// SDL's software renderer, which every system has. An accelerated renderer whose OpenGL is
// itself a software one gives way to SDL's software renderer.
bool make_renderer(WindowView* view, std::string* error) {
  const Uint32 tries[] = {
      SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE,
      SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE,
  };
  std::string failures;
  for (Uint32 flags : tries) {
    if (flags & SDL_RENDERER_SOFTWARE || software_renderer_asked()) present_surface_directly();
    if (flags & SDL_RENDERER_SOFTWARE && !failures.empty())
      fprintf(stderr, "polydemo: no accelerated renderer (%s); drawing with SDL's software one\n",
              failures.c_str());
    view->renderer = SDL_CreateRenderer(view->window, -1, flags);
    if (!view->renderer) {
      failures += failures.empty() ? "" : "; ";
      failures += SDL_GetError();
      continue;
    }
    if (!(flags & SDL_RENDERER_SOFTWARE) && opengl_is_software(view->renderer)) {
      SDL_DestroyRenderer(view->renderer);
      view->renderer = nullptr;
      continue;  // quietly: the software renderer is the better choice here, not a fallback
    }
    if (make_source(view, nullptr)) break;
    failures += failures.empty() ? "" : "; ";
    failures += SDL_GetError();
    SDL_DestroyRenderer(view->renderer);
    view->renderer = nullptr;
  }
  if (!view->renderer) {
    if (error) *error = "cannot draw into the window: " + failures;
    return false;
  }
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(view->renderer, &info) == 0) {
    view->can_target = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
    view->vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    view->max_texture_w = info.max_texture_width;
    view->max_texture_h = info.max_texture_height;
    view->renderer_name = info.name ? info.name : "";
  }
  view->scale_here = view->renderer_name == "software";
  return true;
}

void drop_enlarged(WindowView* view) {
  if (view->enlarged) SDL_DestroyTexture(view->enlarged);
  view->enlarged = nullptr;
  view->enlarged_w = view->enlarged_h = 0;
}

// The enlargement texture at exactly w x h, made anew only when the size changes (a window
// resize or a switch between text and graphics mode). Null when it cannot be had.
SDL_Texture* enlarged_at(WindowView* view, int w, int h) {
  if (view->enlarged && view->enlarged_w == w && view->enlarged_h == h) return view->enlarged;
  drop_enlarged(view);
  view->enlarged =
      SDL_CreateTexture(view->renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
  if (!view->enlarged) return nullptr;
  SDL_SetTextureScaleMode(view->enlarged, SDL_ScaleModeLinear);
  view->enlarged_w = w;
  view->enlarged_h = h;
  return view->enlarged;
}

void drop_scaled(WindowView* view) {
  if (view->scaled) SDL_DestroyTexture(view->scaled);
  view->scaled = nullptr;
  view->scaled_w = view->scaled_h = 0;
  view->scaled_current = false;
}

// The pixel layout of the texture the picture is scaled into: the window surface's own where
// the scaler can write it (so the present copies rows as they are), else RGBA for SDL to
// convert. *swap: the layout's bytes are B, G, R, A rather than R, G, B, A.
Uint32 scaled_format(WindowView* view, bool* swap) {
  const Uint32 window = SDL_GetWindowPixelFormat(view->window);
  *swap = window == SDL_PIXELFORMAT_RGB888 || window == SDL_PIXELFORMAT_ARGB8888;
  if (*swap || window == SDL_PIXELFORMAT_BGR888 || window == SDL_PIXELFORMAT_ABGR8888)
    return window;
  return SDL_PIXELFORMAT_RGBA32;
}

// The frame scaled by the processor into the view v (scale_here); false when the texture
// cannot be had.
bool draw_scaled_here(WindowView* view, ViewRect v) {
  if (!view->scaled || view->scaled_w != v.w || view->scaled_h != v.h) {
    drop_scaled(view);
    bool swap = false;
    const Uint32 format = scaled_format(view, &swap);
    view->scaled =
        SDL_CreateTexture(view->renderer, format, SDL_TEXTUREACCESS_STREAMING, v.w, v.h);
    if (!view->scaled) return false;
    SDL_SetTextureBlendMode(view->scaled, SDL_BLENDMODE_NONE);
    view->scaled_w = v.w;
    view->scaled_h = v.h;
    view->scale.swap_red_blue = swap;
  }
  if (!view->scaled_current) {
    int fx = 0, fy = 0;  // nearest
    if (view->filter != FILTER_NEAREST) {
      Prescale p = prescale_for(view->frame_w, view->frame_h, v.w, v.h, view->max_texture_w,
                                view->max_texture_h);
      fx = p.fx;
      fy = p.fy;
    }
    view_scale_plan(&view->scale, view->frame_w, view->frame_h, fx, fy, v.w, v.h,
                    view->scale.swap_red_blue);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(view->scaled, nullptr, &pixels, &pitch) != 0) return false;
    view_scale_run(&view->scale, view->frame_rgba.data(), view->frame_w * 4, (uint8_t*)pixels,
                   pitch);
    SDL_UnlockTexture(view->scaled);
    view->scaled_current = true;
  }
  SDL_Rect place = {v.x, v.y, v.w, v.h};
  return SDL_RenderCopy(view->renderer, view->scaled, nullptr, &place) == 0;
}

void drop_overlay(WindowView* view) {
  if (view->overlay) SDL_DestroyTexture(view->overlay);
  view->overlay = nullptr;
  if (view->notice) SDL_DestroyTexture(view->notice);
  view->notice = nullptr;
  view->notice_serial = 0;
}

// The texture of the notice on show, drawn anew for each notice; null when it cannot be had.
SDL_Texture* notice_texture(WindowView* view) {
  if (view->notice && view->notice_serial == window_notice.serial) return view->notice;
  if (view->notice) SDL_DestroyTexture(view->notice);
  view->notice = nullptr;
  std::vector<uint8_t> pixels;
  notice_render(window_notice.text, &pixels, &view->notice_w, &view->notice_h);
  view->notice = SDL_CreateTexture(view->renderer, SDL_PIXELFORMAT_RGBA32,
                                   SDL_TEXTUREACCESS_STATIC, view->notice_w, view->notice_h);
  if (!view->notice) return nullptr;
  SDL_UpdateTexture(view->notice, nullptr, pixels.data(), view->notice_w * 4);
  SDL_SetTextureBlendMode(view->notice, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(view->notice, SDL_ScaleModeLinear);
  view->notice_serial = window_notice.serial;
  return view->notice;
}

// The overlay's texture, drawn once from help_overlay_render; null when it cannot be had.
SDL_Texture* overlay_texture(WindowView* view) {
  if (view->overlay) return view->overlay;
  static std::vector<uint8_t> pixels;  // window thread only; kept for a renderer reset
  pixels.resize((size_t)HELP_OVERLAY_WIDTH * HELP_OVERLAY_HEIGHT * 4);
  help_overlay_render(pixels.data());
  view->overlay = SDL_CreateTexture(view->renderer, SDL_PIXELFORMAT_RGBA32,
                                    SDL_TEXTUREACCESS_STATIC, HELP_OVERLAY_WIDTH,
                                    HELP_OVERLAY_HEIGHT);
  if (!view->overlay) return nullptr;
  SDL_UpdateTexture(view->overlay, nullptr, pixels.data(), HELP_OVERLAY_WIDTH * 4);
  SDL_SetTextureBlendMode(view->overlay, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(view->overlay, SDL_ScaleModeLinear);
  return view->overlay;
}

}  // namespace

bool view_open(WindowView* view, int scale, bool fullscreen, std::string* error) {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
    usable.w = 1024;  // no display information: a size that fits any desktop
    usable.h = 768;
  }
  WindowSize size = first_window_size(usable.w, usable.h);
  if (scale > 0) size = WindowSize{320 * scale, 240 * scale};
  // Hidden until the renderer is there: making a GL renderer may replace the window with a
  // new one, which would otherwise flash up and vanish.
  view->window =
      SDL_CreateWindow("polydemo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (!view->window) {
    if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  if (!make_renderer(view, error)) {
    SDL_DestroyWindow(view->window);
    view->window = nullptr;
    return false;
  }
  // Only now: a renderer that replaced the window made a new one without the size hints.
  SDL_SetWindowMinimumSize(view->window, VIEW_MIN_W, VIEW_MIN_H);
  SDL_ShowWindow(view->window);
  if (fullscreen) view_set_fullscreen(view, true);
  return true;
}

void view_close(WindowView* view) {
  drop_enlarged(view);
  drop_scaled(view);
  drop_overlay(view);
  if (view->source) SDL_DestroyTexture(view->source);
  view->source = nullptr;
  if (view->renderer) SDL_DestroyRenderer(view->renderer);
  view->renderer = nullptr;
  if (view->window) SDL_DestroyWindow(view->window);
  view->window = nullptr;
}

void view_upload(WindowView* view, const ScanFrame* frame) {
  if (!view->source || frame->width <= 0 || frame->height <= 0 || frame->width > SCAN_MAX_WIDTH ||
      frame->height > SCAN_MAX_HEIGHT)
    return;
  if (view->scale_here) {
    const size_t bytes = (size_t)frame->width * frame->height * 4;
    view->frame_rgba.resize((size_t)SCAN_MAX_WIDTH * SCAN_MAX_HEIGHT * 4);  // once
    memcpy(view->frame_rgba.data(), frame->rgba, bytes);
    view->frame_w = frame->width;
    view->frame_h = frame->height;
    view->scaled_current = false;
    return;
  }
  SDL_Rect area = {0, 0, frame->width, frame->height};
  if (SDL_UpdateTexture(view->source, &area, frame->rgba, frame->width * 4) != 0) return;
  view->frame_w = frame->width;
  view->frame_h = frame->height;
}

void view_draw(WindowView* view) {
  // Nothing to see; and some drivers wait a long time on a hidden window's vsync.
  if (SDL_GetWindowFlags(view->window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) return;
  SDL_Renderer* r = view->renderer;
  SDL_SetRenderTarget(r, nullptr);
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(r, &out_w, &out_h);
  ViewRect v = view->integer_scale ? fit_whole_4_3(out_w, out_h) : fit_4_3(out_w, out_h);
  view->picture = SDL_Rect{v.x, v.y, v.w, v.h};
  const bool picture = view->frame_w > 0 && v.w > 0 && v.h > 0;
  // Black first, unless the picture will cover every pixel anyway.
  if (!(picture && view->scale_here && v.w == out_w && v.h == out_h)) {
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
  }
  if (picture && view->scale_here) {
    if (!draw_scaled_here(view, v)) {  // no texture: black rather than a stale picture
      SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
      SDL_RenderClear(r);
    }
  } else if (picture && view->filter == FILTER_NEAREST) {
    SDL_Rect frame = {0, 0, view->frame_w, view->frame_h};
    SDL_Rect place = {v.x, v.y, v.w, v.h};
    SDL_RenderCopy(r, view->source, &frame, &place);  // the source samples nearest
  } else if (picture) {
    SDL_Rect frame = {0, 0, view->frame_w, view->frame_h};
    SDL_Rect place = {v.x, v.y, v.w, v.h};
    Prescale p = prescale_for(view->frame_w, view->frame_h, v.w, v.h, view->max_texture_w,
                              view->max_texture_h);
    SDL_Texture* big =
        view->can_target ? enlarged_at(view, view->frame_w * p.fx, view->frame_h * p.fy) : nullptr;
    if (big && SDL_SetRenderTarget(r, big) == 0) {
      SDL_RenderCopy(r, view->source, &frame, nullptr);
      SDL_SetRenderTarget(r, nullptr);
      SDL_RenderCopy(r, big, nullptr, &place);
    } else {
      SDL_SetRenderTarget(r, nullptr);
      SDL_RenderCopy(r, view->source, &frame, &place);  // nearest only: sharp, a little uneven
    }
  }
  if (view->overlay_shown && v.w > 0 && v.h > 0) {
    SDL_Rect place = {v.x, v.y, v.w, v.h};
    SDL_SetRenderTarget(r, nullptr);
    if (SDL_Texture* help = overlay_texture(view)) SDL_RenderCopy(r, help, nullptr, &place);
  }
  // The notice over the picture's top left, at the overlay's scale (640 columns across).
  if (window_notice_active() && v.w > 0 && v.h > 0) {
    SDL_SetRenderTarget(r, nullptr);
    if (SDL_Texture* notice = notice_texture(view)) {
      int w = view->notice_w * v.w / HELP_OVERLAY_WIDTH, h = view->notice_h * v.h / HELP_OVERLAY_HEIGHT;
      int margin = 8 * v.w / HELP_OVERLAY_WIDTH;
      SDL_Rect place = {v.x + margin, v.y + margin, std::min(w, v.w - 2 * margin), h};
      SDL_Rect part = {0, 0, w > 0 ? view->notice_w * place.w / w : 0, view->notice_h};
      SDL_RenderCopy(r, notice, &part, &place);
    }
  }
  if (view->draw_over) {
    SDL_SetRenderTarget(r, nullptr);
    view->draw_over(view->draw_over_context);
  }
  SDL_RenderPresent(r);
}

void view_show_overlay(WindowView* view, bool shown) { view->overlay_shown = shown; }

void view_reset_textures(WindowView* view) {
  drop_enlarged(view);
  drop_scaled(view);
  drop_overlay(view);
  if (view->source) SDL_DestroyTexture(view->source);
  view->source = nullptr;
  make_source(view, nullptr);
}

bool view_fullscreen(const WindowView* view) {
  return view->own_fullscreen || (SDL_GetWindowFlags(view->window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void view_set_fullscreen(WindowView* view, bool on) {
  if (on == view_fullscreen(view)) return;
  SDL_Window* w = view->window;
  if (view->own_fullscreen) {  // off again: the window as it was
    SDL_SetWindowBordered(w, SDL_TRUE);
    SDL_SetWindowSize(w, view->windowed.w, view->windowed.h);
    SDL_SetWindowPosition(w, view->windowed.x, view->windowed.y);
    view->own_fullscreen = false;
    SDL_ShowCursor(SDL_ENABLE);
    return;
  }
  if (!on) {
    if (SDL_SetWindowFullscreen(w, 0) == 0) SDL_ShowCursor(SDL_ENABLE);
    return;
  }
  if (wm_does_fullscreen(w)) {
    if (SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0)
      SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  // No window manager that does it (bare X, twm): a borderless window over the whole desktop,
  // which every X server honours; the renderer then draws at the window's real size.
  SDL_Rect desktop;
  int display = SDL_GetWindowDisplayIndex(w);
  if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &desktop) != 0) return;
  SDL_GetWindowPosition(w, &view->windowed.x, &view->windowed.y);
  SDL_GetWindowSize(w, &view->windowed.w, &view->windowed.h);
  SDL_SetWindowBordered(w, SDL_FALSE);
  SDL_SetWindowPosition(w, desktop.x, desktop.y);
  SDL_SetWindowSize(w, desktop.w, desktop.h);
  SDL_RaiseWindow(w);
  view->own_fullscreen = true;
  SDL_ShowCursor(SDL_DISABLE);
}

void view_toggle_fullscreen(WindowView* view) { view_set_fullscreen(view, !view_fullscreen(view)); }
