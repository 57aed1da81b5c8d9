// Screen primitives of the planar pages: text with the ROM's 8x8 font, single palette entries
// of the DAC, and the further drawing primitives of the layer.
#pragma once

#include <cstdint>

// One palette entry, each value 0..63 (the DAC's 6 bits).
struct RgbColour {
  uint8_t red, green, blue;
};

// Address of the 8x8 font of codes 0..127 (8 bytes a glyph, top row first, bit 7 leftmost),
// physical 0xFFA6E until start-up converts it.
extern uint32_t rom_font;

// One 8x8 character with its top-left pixel at (x, y) of the draw page; transparent 0 writes
// the background pixels as 0, any other value leaves them. No clipping: the caller keeps the
// cell inside the page (x 0..312, y 0..392).
void draw_char(int x, int y, char code, int colour, int transparent);
// The characters of a zero-terminated text side by side, character k at (x + 8k, y).
void draw_string(int x, int y, int colour, const char* text, int transparent);

void set_palette_entry(int index, const RgbColour* colour);
void get_palette_entry(int index, RgbColour* colour);

// Further primitives, not used by the demo (the picture and latched copies: page_copy.h).
void fill_page(int colour);
void plot_pixel(int x, int y, int colour);
void draw_horizontal_line(int x1, int x2, int y, int colour);
void draw_vertical_line(int y1, int y2, int x, int colour);
