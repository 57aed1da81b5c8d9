// The keys of a PC keyboard as the hosts name them: one code a key, the set-1 make code that
// the keyboard sends for it, with 0xE000 added for the keys it sends behind an 0xE0 prefix (the
// cursor block, the right-hand Ctrl and Alt, ...). machine_key_event takes these codes; the
// window's key map, the key scripts and the browser host all use this one table.
#pragma once

const int KEY_EXTENDED = 0xE000;  // the key is sent with an 0xE0 prefix

// The main block, row by row.
const int KEY_ESCAPE = 0x01, KEY_1 = 0x02, KEY_2 = 0x03, KEY_3 = 0x04, KEY_4 = 0x05,
          KEY_5 = 0x06, KEY_6 = 0x07, KEY_7 = 0x08, KEY_8 = 0x09, KEY_9 = 0x0A, KEY_0 = 0x0B,
          KEY_MINUS = 0x0C, KEY_EQUALS = 0x0D, KEY_BACKSPACE = 0x0E;
const int KEY_TAB = 0x0F, KEY_Q = 0x10, KEY_W = 0x11, KEY_E = 0x12, KEY_R = 0x13, KEY_T = 0x14,
          KEY_Y = 0x15, KEY_U = 0x16, KEY_I = 0x17, KEY_O = 0x18, KEY_P = 0x19,
          KEY_LEFT_BRACKET = 0x1A, KEY_RIGHT_BRACKET = 0x1B, KEY_ENTER = 0x1C;
const int KEY_LEFT_CTRL = 0x1D, KEY_A = 0x1E, KEY_S = 0x1F, KEY_D = 0x20, KEY_F = 0x21,
          KEY_G = 0x22, KEY_H = 0x23, KEY_J = 0x24, KEY_K = 0x25, KEY_L = 0x26,
          KEY_SEMICOLON = 0x27, KEY_APOSTROPHE = 0x28, KEY_GRAVE = 0x29;
const int KEY_LEFT_SHIFT = 0x2A, KEY_BACKSLASH = 0x2B, KEY_Z = 0x2C, KEY_X = 0x2D, KEY_C = 0x2E,
          KEY_V = 0x2F, KEY_B = 0x30, KEY_N = 0x31, KEY_M = 0x32, KEY_COMMA = 0x33,
          KEY_PERIOD = 0x34, KEY_SLASH = 0x35, KEY_RIGHT_SHIFT = 0x36;
const int KEY_LEFT_ALT = 0x38, KEY_SPACE = 0x39, KEY_CAPS_LOCK = 0x3A;
const int KEY_RIGHT_CTRL = KEY_EXTENDED | 0x1D, KEY_RIGHT_ALT = KEY_EXTENDED | 0x38,
          KEY_LEFT_GUI = KEY_EXTENDED | 0x5B, KEY_RIGHT_GUI = KEY_EXTENDED | 0x5C,
          KEY_MENU = KEY_EXTENDED | 0x5D;

// The function row.
const int KEY_F1 = 0x3B, KEY_F2 = 0x3C, KEY_F3 = 0x3D, KEY_F4 = 0x3E, KEY_F5 = 0x3F,
          KEY_F6 = 0x40, KEY_F7 = 0x41, KEY_F8 = 0x42, KEY_F9 = 0x43, KEY_F10 = 0x44,
          KEY_F11 = 0x57, KEY_F12 = 0x58;
const int KEY_PRINT_SCREEN = KEY_EXTENDED | 0x37, KEY_SYSREQ = 0x54, KEY_SCROLL_LOCK = 0x46;

// The cursor block: the keypad's codes behind an 0xE0 prefix.
const int KEY_INSERT = KEY_EXTENDED | 0x52, KEY_DELETE = KEY_EXTENDED | 0x53,
          KEY_HOME = KEY_EXTENDED | 0x47, KEY_END = KEY_EXTENDED | 0x4F,
          KEY_PAGE_UP = KEY_EXTENDED | 0x49, KEY_PAGE_DOWN = KEY_EXTENDED | 0x51,
          KEY_UP = KEY_EXTENDED | 0x48, KEY_DOWN = KEY_EXTENDED | 0x50,
          KEY_LEFT = KEY_EXTENDED | 0x4B, KEY_RIGHT = KEY_EXTENDED | 0x4D;

// The numeric keypad, the same codes whatever Num Lock says.
const int KEY_NUM_LOCK = 0x45, KEY_KP_DIVIDE = KEY_EXTENDED | 0x35, KEY_KP_MULTIPLY = 0x37,
          KEY_KP_MINUS = 0x4A, KEY_KP_PLUS = 0x4E, KEY_KP_ENTER = KEY_EXTENDED | 0x1C,
          KEY_KP7 = 0x47, KEY_KP8 = 0x48, KEY_KP9 = 0x49, KEY_KP4 = 0x4B, KEY_KP5 = 0x4C,
          KEY_KP6 = 0x4D, KEY_KP1 = 0x4F, KEY_KP2 = 0x50, KEY_KP3 = 0x51, KEY_KP0 = 0x52,
          KEY_KP_PERIOD = 0x53;

// Extra keys of ISO and Japanese keyboards.
const int KEY_ISO_EXTRA = 0x56,  // between left Shift and Z
    KEY_RO = 0x73, KEY_KATAKANA = 0x70, KEY_YEN = 0x7D, KEY_HENKAN = 0x79, KEY_MUHENKAN = 0x7B;

// A key's name as key scripts write it: lower case, no spaces ("esc", "w", "up", "kp8",
// "lshift", "f10"). Every key above has one.
struct KeyName {
  const char* name;
  int key;
};
extern const KeyName KEY_NAMES[];
extern const int KEY_NAME_COUNT;

// The code for a name, or -1 for none.
int key_by_name(const char* name);
// The name of a code, or nullptr for a code that is no key above.
const char* key_name(int key);
