// The table of held keys, kept by the program's own keyboard interrupt handler (vector 9).
#pragma once

#include <atomic>
#include <cstdint>

// One entry per set-1 make code 0x00..0x7F: nonzero while the key is held. Written only by
// keyboard_handler (in interrupt context), read by the frame loop; every read fetches the
// current value.
extern std::atomic<uint8_t> key_down[128];

// The scan codes the frame loop reads. The cursor keys arrive as their keypad twins.
const int SCAN_ESCAPE = 0x01;
const int SCAN_1 = 0x02, SCAN_2 = 0x03, SCAN_3 = 0x04, SCAN_4 = 0x05, SCAN_5 = 0x06, SCAN_6 = 0x07;
const int SCAN_W = 0x11, SCAN_E = 0x12, SCAN_R = 0x13, SCAN_U = 0x16, SCAN_I = 0x17;
const int SCAN_S = 0x1F, SCAN_D = 0x20, SCAN_F = 0x21, SCAN_C = 0x2E;
const int SCAN_UP = 0x48, SCAN_DOWN = 0x50;

// Hooks vector 9 and clears the table.
void keyboard_install();
// Puts the saved handler of vector 9 back. The table keeps its last contents.
void keyboard_remove();
// The interrupt routine; never called directly.
void keyboard_handler();
// Empty routine placed right behind keyboard_handler: marks the end of its code, for locking.
void keyboard_handler_end();
