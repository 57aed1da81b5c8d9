// The DAC (palette) of the modelled VGA (private to the machine): 256 entries of 6-bit red,
// green and blue, the pixel mask (0x3C6), the read index (0x3C7), the write index (0x3C8) and
// the data port (0x3C9) with its cycle of three accesses and automatic advance.
#pragma once

#include <cstdint>

void dac_reset();
// The palette the BIOS loads with the 256-colour mode: 16 bright colours, a grey ramp, a
// 6x6x6 colour cube and a warm ramp.
void dac_load_default_palette();

void dac_port_out(uint16_t port, uint8_t value);
uint8_t dac_port_in(uint16_t port);

// The colour a pixel value shows, as RGBA bytes in memory order (R, G, B, 255), for all 256
// values, through the pixel mask. Safe while the program writes the DAC.
void dac_colours(uint32_t rgba[256]);
// One entry's 6-bit values.
void dac_entry(int index, uint8_t* red, uint8_t* green, uint8_t* blue);
