// Scan-out of the modelled VGA (private to the machine): at the start of every vertical
// retrace the displayed picture becomes a ScanFrame for the host's frame sink.
#pragma once

#include <cstdint>

// Frame number (retraces since reset) and the start address latched for it. Graphics mode:
// the page at that window offset, 320x400, through the DAC; text mode: the 80x25 screen with
// the ROM font, 640x400.
void scan_out(uint64_t number, uint16_t start_address);
