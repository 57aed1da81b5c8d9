// The browser host's keyboard: KeyboardEvent.code names (physical positions, after the USB HID
// usage they stand for) to the keys of a PC keyboard. The main block, the function row, the
// cursor block, the numeric keypad and the extra keys of ISO and Japanese keyboards.
#include "host/web/key_codes.h"

#include <cstring>

#include "machine/keys.h"

namespace {

struct CodeKey {
  const char* code;
  int key;
};

const CodeKey CODE_KEYS[] = {
    // Top row.
    {"Escape", KEY_ESCAPE}, {"Digit1", KEY_1}, {"Digit2", KEY_2}, {"Digit3", KEY_3},
    {"Digit4", KEY_4}, {"Digit5", KEY_5}, {"Digit6", KEY_6}, {"Digit7", KEY_7},
    {"Digit8", KEY_8}, {"Digit9", KEY_9}, {"Digit0", KEY_0}, {"Minus", KEY_MINUS},
    {"Equal", KEY_EQUALS}, {"Backspace", KEY_BACKSPACE},
    // Second row.
    {"Tab", KEY_TAB}, {"KeyQ", KEY_Q}, {"KeyW", KEY_W}, {"KeyE", KEY_E}, {"KeyR", KEY_R},
    {"KeyT", KEY_T}, {"KeyY", KEY_Y}, {"KeyU", KEY_U}, {"KeyI", KEY_I}, {"KeyO", KEY_O},
    {"KeyP", KEY_P}, {"BracketLeft", KEY_LEFT_BRACKET}, {"BracketRight", KEY_RIGHT_BRACKET},
    {"Enter", KEY_ENTER},
    // Third row.
    {"ControlLeft", KEY_LEFT_CTRL}, {"KeyA", KEY_A}, {"KeyS", KEY_S}, {"KeyD", KEY_D},
    {"KeyF", KEY_F}, {"KeyG", KEY_G}, {"KeyH", KEY_H}, {"KeyJ", KEY_J}, {"KeyK", KEY_K},
    {"KeyL", KEY_L}, {"Semicolon", KEY_SEMICOLON}, {"Quote", KEY_APOSTROPHE},
    {"Backquote", KEY_GRAVE},
    // Fourth row. Browsers name the key left of Enter on ISO boards "Backslash" too.
    {"ShiftLeft", KEY_LEFT_SHIFT}, {"Backslash", KEY_BACKSLASH}, {"KeyZ", KEY_Z},
    {"KeyX", KEY_X}, {"KeyC", KEY_C}, {"KeyV", KEY_V}, {"KeyB", KEY_B}, {"KeyN", KEY_N},
    {"KeyM", KEY_M}, {"Comma", KEY_COMMA}, {"Period", KEY_PERIOD}, {"Slash", KEY_SLASH},
    {"ShiftRight", KEY_RIGHT_SHIFT},
    // Bottom row.
    {"AltLeft", KEY_LEFT_ALT}, {"Space", KEY_SPACE}, {"CapsLock", KEY_CAPS_LOCK},
    {"ControlRight", KEY_RIGHT_CTRL}, {"AltRight", KEY_RIGHT_ALT}, {"MetaLeft", KEY_LEFT_GUI},
    {"MetaRight", KEY_RIGHT_GUI}, {"OSLeft", KEY_LEFT_GUI}, {"OSRight", KEY_RIGHT_GUI},
    {"ContextMenu", KEY_MENU},
    // Function keys.
    {"F1", KEY_F1}, {"F2", KEY_F2}, {"F3", KEY_F3}, {"F4", KEY_F4}, {"F5", KEY_F5},
    {"F6", KEY_F6}, {"F7", KEY_F7}, {"F8", KEY_F8}, {"F9", KEY_F9}, {"F10", KEY_F10},
    {"F11", KEY_F11}, {"F12", KEY_F12}, {"PrintScreen", KEY_PRINT_SCREEN},
    {"ScrollLock", KEY_SCROLL_LOCK},
    // The cursor block.
    {"Insert", KEY_INSERT}, {"Delete", KEY_DELETE}, {"Home", KEY_HOME}, {"End", KEY_END},
    {"PageUp", KEY_PAGE_UP}, {"PageDown", KEY_PAGE_DOWN}, {"ArrowUp", KEY_UP},
    {"ArrowDown", KEY_DOWN}, {"ArrowLeft", KEY_LEFT}, {"ArrowRight", KEY_RIGHT},
    // The numeric keypad, the same codes whatever Num Lock says.
    {"NumLock", KEY_NUM_LOCK}, {"NumpadDivide", KEY_KP_DIVIDE},
    {"NumpadMultiply", KEY_KP_MULTIPLY}, {"NumpadSubtract", KEY_KP_MINUS},
    {"NumpadAdd", KEY_KP_PLUS}, {"NumpadEnter", KEY_KP_ENTER}, {"Numpad7", KEY_KP7},
    {"Numpad8", KEY_KP8}, {"Numpad9", KEY_KP9}, {"Numpad4", KEY_KP4}, {"Numpad5", KEY_KP5},
    {"Numpad6", KEY_KP6}, {"Numpad1", KEY_KP1}, {"Numpad2", KEY_KP2}, {"Numpad3", KEY_KP3},
    {"Numpad0", KEY_KP0}, {"NumpadDecimal", KEY_KP_PERIOD},
    // Extra keys of ISO and Japanese keyboards.
    {"IntlBackslash", KEY_ISO_EXTRA}, {"IntlRo", KEY_RO}, {"KanaMode", KEY_KATAKANA},
    {"IntlYen", KEY_YEN}, {"Convert", KEY_HENKAN}, {"NonConvert", KEY_MUHENKAN},
};

}  // namespace

int key_from_code(const char* code) {
  if (!code) return 0;
  for (const CodeKey& entry : CODE_KEYS)
    if (strcmp(entry.code, code) == 0) return entry.key;
  return 0;
}
