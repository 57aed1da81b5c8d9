// The window's help on screen (F1): the demo's keys and the window's own, as a picture that the
// window draws over the scanned-out frame. It is the host's alone and never touches the
// modelled video memory. Pure pixels, no SDL.
#pragma once

#include <cstdint>

// The overlay covers the 4:3 picture area: 80 columns x 30 rows of 8x16 cells.
const int HELP_OVERLAY_WIDTH = 640;
const int HELP_OVERLAY_HEIGHT = 480;
const int HELP_OVERLAY_COLUMNS = HELP_OVERLAY_WIDTH / 8;
const int HELP_OVERLAY_ROWS = HELP_OVERLAY_HEIGHT / 16;

// The lines shown, top to bottom, laid out from the key table (host/common/key_help.h): each
// at most HELP_OVERLAY_COLUMNS - 4 characters, an empty one between groups.
int help_overlay_line_count();
const char* help_overlay_line(int index);

// Draws the overlay into rgba (HELP_OVERLAY_WIDTH x HELP_OVERLAY_HEIGHT x 4 bytes, rows top to
// bottom, R G B A): a dark, partly transparent backdrop that dims the picture under it and
// the lines in opaque light text from column 2, row 1, in the ROM font (each glyph row drawn
// twice).
void help_overlay_render(uint8_t* rgba);
