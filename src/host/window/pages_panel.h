// The inspector's "Pages and planes" panel: the two pages of the 320x400 mode as they lie in
// video memory now, through the palette of the picture shown, with the page the adapter shows
// (the latched start address) marked, and one page's four planes beside each other. Video
// memory is read through the machine's hosts' face, only while the panel is open, when a new
// picture has come (or the chosen page or colouring changed); a paused machine holds its
// memory, so the panel holds with it. Runs on the window's thread, inside an ImGui frame.
#pragma once

#include <SDL.h>

#include <cstdint>

// Where the program puts its pages: window offsets 0 and 0x8000 (0xA0000 and 0xA8000).
const uint16_t PAGE_START[2] = {0x0000, 0x8000};
const int PAGE_OFFSETS = 32000;  // window offsets of one page: 80 bytes a row, 400 rows

struct PagesPanel {
  SDL_Texture* page_texture[2] = {nullptr, nullptr};     // 320x400
  SDL_Texture* plane_texture[4] = {nullptr, nullptr, nullptr, nullptr};  // 80x400
  int chosen = 0;         // the page whose planes are shown
  bool greyscale = false;  // planes as grey levels of their bytes, else through the palette
  uint64_t read_for = ~0ull;  // the picture number the textures were made for
  int made_chosen = -1;
  bool made_greyscale = false;
  uint16_t shown_start = 0;  // the latched start address at that read
  uint8_t bytes[2][4 * PAGE_OFFSETS];  // both pages as read, interleaved (pixels in screen order)
  uint32_t pixels[4 * PAGE_OFFSETS];   // conversion buffer for one texture
  bool was_open = false;  // the panel was expanded in the last frame (for tests)
  float page_rect[2][4] = {};  // where the page images were drawn then: x0, y0, x1, y1
};

// Makes the textures on the renderer; false when it cannot.
bool pages_panel_start(PagesPanel* panel, SDL_Renderer* renderer);
void pages_panel_stop(PagesPanel* panel);

// The panel, as an ImGui window. `palette` is the 256 RGBA words (R in the low byte) of the
// picture shown and `picture` its number: video memory is read again when it changes.
void pages_panel_draw(PagesPanel* panel, const uint32_t* palette, uint64_t picture);
