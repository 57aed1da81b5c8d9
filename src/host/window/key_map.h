// The window host's keyboard: which PC key sits at each physical key position of the real
// keyboard. SDL scancodes name positions (not characters), so w/e/r/s/d/f and the arrows are
// the same keys on every layout.
#pragma once

#include <SDL_scancode.h>

// The machine key code (machine.h: the set-1 make code, plus 0xE000 for keys sent with an
// 0xE0 prefix) for the key at this position, or 0 for a position a PC keyboard does not have
// (or one that sends no plain make code, such as Pause). The numeric keypad and the cursor
// block stay apart, as on the hardware: keypad 8 is 0x48, the up arrow 0xE048.
int key_from_scancode(SDL_Scancode scancode);
