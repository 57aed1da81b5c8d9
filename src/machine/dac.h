// The DAC (palette) of the modelled VGA (private to the machine): 256 entries of 6-bit red,
// green and blue, the pixel mask (0x3C6), the read index (0x3C7), the write index (0x3C8) and
// the data port (0x3C9) with its cycle of three accesses and automatic advance.
#pragma once

#include <cstdint>

#include "machine/machine_types.h"

// Power-on state with the default palette; registers ports 0x3C6..0x3C9.
void dac_attach(const MachineConfig* config);
// The palette the BIOS loads with the 256-colour mode: the 16 text colours, a grey ramp, a
// 6x6x6 colour cube and a warm ramp.
void dac_load_default_palette();

// The colour a pixel value shows, as RGBA bytes in memory order (R, G, B, 255), for all 256
// values, through the pixel mask. Safe while the program writes the DAC.
void dac_colours(uint32_t rgba[256]);
// One entry's 6-bit values.
void dac_entry(int index, uint8_t* red, uint8_t* green, uint8_t* blue);
