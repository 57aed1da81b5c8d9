// The window's help on screen: its lines and their picture (see help_overlay.h).
#include "host/window/help_overlay.h"

#include <cstring>

#include "machine/machine.h"

// Paints a fixed table of help lines into an RGBA picture. The render call first fills the whole
// buffer with the backdrop, then draws each character into an 8x16 cell by setting the pixels of
// its glyph, so the backdrop stays between the strokes. The line count comes from the table's
// size, so it follows when a line is added or removed.
const char* const HELP_OVERLAY_LINES[] = {
    "polydemo: keys                                    F1 or Esc closes this",
    "",
    "The demo (nothing moves until a key is held)",
    "  w e r s d f     turn both objects (e/d about x, w/r about y, f/s about z)",
    "  Up, Down        travel forward, backward along the cube's nose (kp 8, 2):",
    "                  it starts pointing away, so Up makes the objects shrink",
    "  1 2 3 4 5 6     cube mode: vertices, wireframe, constant, flat shaded,",
    "                  textured, textured and shaded",
    "  u, i            texture 0, texture 1 in the textured modes",
    "  c               on release: absolute or incremental rotation, scene reset",
    "                  (the picture waits while c is held)",
    "  Esc             quit: the report follows, then any key ends the program",
    "  any key         continue past the welcome, palette and report screens",
    "",
    "The window",
    "  F1              show or hide these keys",
    "  Pause, F9       pause or resume the machine (its clocks stop too)",
    "  F10             while paused: run one frame",
    "  F11, Alt+Enter  fullscreen on or off",
    "  F12             screenshot: two PNG files, 4:3 and as scanned out",
    "  F7              start/stop a GIF recording (4:3, plays at its speed)",
    "  F8              start/stop a video recording (mp4; --video-format mkv)",
    "  F2              the frame inspector: how each frame is made",
    "  close button    quit as Esc does",
    "",
    "While this is shown no key reaches the demo.",
};
const int HELP_OVERLAY_LINE_COUNT =
    static_cast<int>(sizeof HELP_OVERLAY_LINES / sizeof HELP_OVERLAY_LINES[0]);

namespace {

// R, G, B and alpha: 208 of 255 is about 82% opaque.
const uint8_t BACKDROP[4] = {0, 0, 24, 208};
const uint8_t TEXT[4] = {255, 255, 208, 255};

void draw_glyph(uint8_t* rgba, int column, int row, int code) {
  const uint8_t* glyph = machine_font_glyph(code);
  for (int y = 0; y < 16; ++y) {
    uint8_t bits = glyph[y / 2];
    // For column 2, row 1 the top line starts at byte (16 * 640 + 16) * 4 = 41024.
    uint8_t* line = rgba + ((size_t)(row * 16 + y) * HELP_OVERLAY_WIDTH + column * 8) * 4;
    // The top bit is the leftmost pixel.
    for (int x = 0; x < 8; ++x)
      if (bits & (0x80 >> x)) memcpy(line + x * 4, TEXT, 4);
  }
}

}  // namespace

void help_overlay_render(uint8_t* rgba) {
  for (int i = 0; i < HELP_OVERLAY_WIDTH * HELP_OVERLAY_HEIGHT; ++i)
    memcpy(rgba + (size_t)i * 4, BACKDROP, 4);
  // Row 0 stays empty, so 29 lines fit; the table has 26, and lines past the limit would be left
  // out without notice.
  for (int line = 0; line < HELP_OVERLAY_LINE_COUNT && line + 1 < HELP_OVERLAY_ROWS; ++line) {
    const char* text = HELP_OVERLAY_LINES[line];
    // Starting at column 2 leaves room for 78 characters. The mask keeps codes within 0 to 127:
    // byte 200 would draw glyph 72.
    for (int column = 0; text[column] && column + 2 < HELP_OVERLAY_COLUMNS; ++column)
      draw_glyph(rgba, column + 2, line + 1, static_cast<unsigned char>(text[column]) & 127);
  }
}
