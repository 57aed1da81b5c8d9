// The 8x8 character font in the ROM of the modelled PC (private to the machine): codes 0 to
// 127, 8 bytes a glyph, at physical 0xFFA6E.
#pragma once

#include <cstdint>

const uint32_t ROM_FONT_ADDRESS = 0xFFA6E;
const uint32_t ROM_FONT_BYTES = 128 * 8;

// Byte offset (0..1023) of the font; 0 outside it.
uint8_t rom_font_byte(uint32_t offset);
// The 8 rows of a code (taken modulo 128).
const uint8_t* rom_font_glyph(int code);
