// Screen primitives of the planar pages: 8x8 text from the ROM font, single DAC palette
// entries, and the page fill, pixel and line primitives that the demo itself does not use.
//
// Everything draws into draw_page through the layout of planar.h: the Map Mask selects the
// plane of a column, then bytes are stored. None of these clip; callers keep inside the page.
#include "display/screen.h"

#include <cstdint>

#include "display/planar.h"
#include "machine/pc.h"

uint32_t rom_font = 0xFFA6E;

static const int FONT_CHARACTERS = 128;  // the ROM's table holds codes 0..127, 8 bytes each
static const uint16_t DAC_PIXEL_MASK = 0x3C6;
static const uint16_t DAC_READ_INDEX = 0x3C7;
static const uint16_t DAC_WRITE_INDEX = 0x3C8;
static const uint16_t DAC_DATA = 0x3C9;

// Codes 128..255 lie outside the ROM's table; they draw as an empty cell (background only)
// instead of reading whatever follows the table.
void draw_char(int x, int y, char code, int colour, int transparent) {
  const int character = static_cast<unsigned char>(code);
  uint8_t glyph[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  if (character < FONT_CHARACTERS) {
    const uint32_t glyph_address = rom_font + static_cast<uint32_t>(character * 8);
    for (int r = 0; r < 8; r++) glyph[r] = mem_load8(glyph_address + static_cast<uint32_t>(r));
  }
  // One Map Mask write per column: the column's eight pixels share its plane. Opaque, the
  // column is stored whole, top row first; transparent, only its set pixels.
  for (int i = 0; i < 8; i++) {
    const uint8_t bit = static_cast<uint8_t>(0x80 >> i);
    select_column_plane(x + i);
    uint32_t address = pixel_address(x + i, y);
    if (transparent == 0) {
      uint8_t column[8];
      for (int r = 0; r < 8; r++) column[r] = glyph[r] & bit ? static_cast<uint8_t>(colour) : 0;
      store_video_column(address, column, 8);
      continue;
    }
    for (int r = 0; r < 8; r++, address += PAGE_ROW_BYTES)
      if (glyph[r] & bit) store_video_byte(address, colour);
  }
}

// No line breaks, wrapping or clipping: a newline is drawn as its glyph.
void draw_string(int x, int y, int colour, const char* text, int transparent) {
  for (int k = 0; text[k] != '\0'; k++) draw_char(x + 8 * k, y, text[k], colour, transparent);
}

// Every call sets its index anew; nothing relies on the DAC's advance to the next entry.
void set_palette_entry(int index, const RgbColour* colour) {
  port_out(DAC_PIXEL_MASK, 0xFF);
  port_out(DAC_WRITE_INDEX, static_cast<uint8_t>(index));
  port_out(DAC_DATA, colour->red);
  port_out(DAC_DATA, colour->green);
  port_out(DAC_DATA, colour->blue);
}

void get_palette_entry(int index, RgbColour* colour) {
  port_out(DAC_PIXEL_MASK, 0xFF);
  port_out(DAC_READ_INDEX, static_cast<uint8_t>(index));
  colour->red = port_in(DAC_DATA);
  colour->green = port_in(DAC_DATA);
  colour->blue = port_in(DAC_DATA);
}

// With all four planes enabled one 32-bit store sets sixteen pixels.
void fill_page(int colour) {
  const uint32_t value = static_cast<uint32_t>(colour & 0xFF) * 0x01010101u;
  set_map_mask(0x0F);
  for (uint32_t offset = 0; offset < PAGE_BYTES; offset += 4) mem_store32(draw_page + offset, value);
}

void plot_pixel(int x, int y, int colour) {
  select_column_plane(x);
  store_video_byte(pixel_address(x, y), colour);
}

// Four passes, one per plane: every fourth pixel from x1 + p to x2.
void draw_horizontal_line(int x1, int x2, int y, int colour) {
  if (x2 < x1) return;
  for (int p = 0; p < 4; p++) {
    select_column_plane(x1 + p);
    for (int x = x1 + p; x <= x2; x += 4) store_video_byte(pixel_address(x, y), colour);
  }
}

// Steps by row_bytes, which the mode set makes 80.
void draw_vertical_line(int y1, int y2, int x, int colour) {
  if (y2 < y1) {
    const int swap = y1;
    y1 = y2;
    y2 = swap;
  }
  select_column_plane(x);
  uint32_t address = pixel_address(x, y1);
  for (int y = y1; y <= y2; y++, address += static_cast<uint32_t>(row_bytes))
    store_video_byte(address, colour);
}
