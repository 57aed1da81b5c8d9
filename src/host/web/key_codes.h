// The browser host's keyboard: which PC key sits at each physical key position, named as the
// browser names positions (KeyboardEvent.code: "KeyW", "ArrowUp", "Numpad8"), so w/e/r/s/d/f
// and the arrows are the same keys on every layout, as in the window.
#pragma once

// The machine key code (machine/keys.h) for a KeyboardEvent.code, or 0 for a position that a
// PC keyboard does not have (media keys, "Fn", an empty or unknown name). The numeric keypad
// and the cursor block stay apart, as on the hardware: "Numpad8" is KEY_KP8, "ArrowUp" KEY_UP.
int key_from_code(const char* code);
