// The keys people press and what they do (see key_help.h).
#include "host/common/key_help.h"

const char KEY_HELP_DEMO_TITLE[] = "The demo (nothing moves until a key is held)";

// The entries stand in the order they are told. Adjacent string literals join into one phrase, so
// a split one needs its space kept at the break.
const KeyHelp DEMO_KEYS[] = {
    {"w e r s d f", "turn both objects (e/d about x, w/r about y, f/s about z)",
     KEY_HELP_ALL_HOSTS},
    {"Up, Down",
     "travel forward, backward along the cube's nose (kp 8, 2): it starts pointing away, so "
     "Up makes the objects shrink",
     KEY_HELP_ALL_HOSTS},
    {"1 2 3 4 5 6",
     "cube mode: vertices, wireframe, constant, flat shaded, textured, textured and shaded",
     KEY_HELP_ALL_HOSTS},
    {"u, i", "texture 0, texture 1 in the textured modes", KEY_HELP_ALL_HOSTS},
    {"c",
     "on release: absolute or incremental rotation, scene reset (the picture waits while c is "
     "held)",
     KEY_HELP_ALL_HOSTS},
    {"Esc", "quit: the report follows, then any key ends the program", KEY_HELP_ALL_HOSTS},
    {"any key", "continue past the welcome, palette and report screens", KEY_HELP_ALL_HOSTS},
};
// Taken here, where the array's size is known; the header declares it without bounds, so sizeof
// would not compile for its users.
const int DEMO_KEY_COUNT = static_cast<int>(sizeof DEMO_KEYS / sizeof DEMO_KEYS[0]);

// A key that differs between hosts has one entry for each: F11 and F12 appear twice with separate
// masks. A reader must test hosts against its own bit, or it would show both.
const KeyHelp HOST_KEYS[] = {
    {"F1", "show or hide these keys", KEY_HELP_WINDOW},
    {"Pause, F9", "pause or resume the machine (its clocks stop too)", KEY_HELP_ALL_HOSTS},
    {"F10", "while paused: run one frame", KEY_HELP_ALL_HOSTS},
    {"F11, Alt+Enter", "fullscreen on or off", KEY_HELP_WINDOW},
    {"F11", "fullscreen on or off", KEY_HELP_PAGE},
    {"F12", "screenshot: two PNG files, 4:3 and as scanned out", KEY_HELP_WINDOW},
    {"F12", "screenshot: a 4:3 PNG file to download", KEY_HELP_PAGE},
    {"F7", "start/stop a GIF recording (4:3, plays at its speed)", KEY_HELP_ALL_HOSTS},
    {"F8", "start/stop a video recording (mp4; --video-format mkv)", KEY_HELP_WINDOW},
    {"F2", "the frame inspector: how each frame is made", KEY_HELP_WINDOW},
    {"close button", "quit as Esc does", KEY_HELP_WINDOW},
};
// Counts the entries for both hosts together: 11, of which the window's mask picks 9 and the
// page's 5.
const int HOST_KEY_COUNT = static_cast<int>(sizeof HOST_KEYS / sizeof HOST_KEYS[0]);
