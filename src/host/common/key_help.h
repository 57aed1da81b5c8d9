// The keys people press: the demo's own and each host's, with what they do. One table for
// every place that tells them: the window's F1 overlay and the page's legend. Plain data, no
// formatting; each place lays the entries out as it needs.
#pragma once

// Which hosts a host key belongs to (a mask).
const int KEY_HELP_WINDOW = 1;
const int KEY_HELP_PAGE = 2;
const int KEY_HELP_ALL_HOSTS = KEY_HELP_WINDOW | KEY_HELP_PAGE;

struct KeyHelp {
  const char* keys;    // the keys as printed on them: "w e r s d f", "Up, Down", "F9"
  const char* action;  // what they do: one phrase without line breaks, to be wrapped
  int hosts;           // host keys: KEY_HELP_WINDOW and/or KEY_HELP_PAGE; demo keys: all
};

// The line that heads the demo's keys: the one thing a first-time user must know.
extern const char KEY_HELP_DEMO_TITLE[];

// The program's keys, the same in every host, in the order they are told.
extern const KeyHelp DEMO_KEYS[];
extern const int DEMO_KEY_COUNT;

// The hosts' own keys, taken before the program sees them; hosts picks whose.
extern const KeyHelp HOST_KEYS[];
extern const int HOST_KEY_COUNT;
