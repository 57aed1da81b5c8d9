// Key scripts for the headless host: the text format that drives a run (timed key presses and
// releases, answers to the program's console key waits) and the key names it uses.
//
// Format, one command a line; "#" starts a comment that runs to the end of the line, blank
// lines are ignored, words are separated by spaces or tabs:
//   at MS down KEY    KEY goes down at MS milliseconds of virtual time since the machine started
//   at MS up KEY      KEY goes up at MS
//   at MS tap KEY     KEY goes down at MS and up SCRIPT_TAP_MS later
//   at MS key KEY     KEY goes down at MS to answer a console key wait: a wait that finds no
//                     keystroke after its frame lasts until then (the window's --record-keys
//                     writes these)
//   key KEY           answers the program's next console key wait (answers are used in file order)
// MS is a whole number of milliseconds, 0 to SCRIPT_MAX_MS. Timed events need not be in time
// order; events at the same time happen in file order (a tap's release counts as written at its
// press).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How long a tap holds its key: 50 ms is three to four frames at the display's 70 Hz, so the
// frame loop sees the key held in at least one frame whatever its phase.
const int64_t SCRIPT_TAP_MS = 50;
const int64_t SCRIPT_MAX_MS = 1000000000;  // about 11.5 days of virtual time
// Largest script file the host reads: far more than any run needs, and a file that never ends
// (/dev/zero, a pipe) is refused instead of filling the memory.
const size_t SCRIPT_MAX_BYTES = 16u << 20;

struct ScriptKeyEvent {
  int64_t at_ms;
  int key;  // a key code of machine.h
  bool down;
  bool answer = false;  // an 'at MS key KEY': a console key wait may wait for it
};

struct Script {
  std::vector<ScriptKeyEvent> timed;  // in file order, taps expanded into a press and a release
  std::vector<int> answers;           // key codes for the console key waits, in file order
};

// The key code for a script key name ("esc", "w", "up", "kp8", ...), or -1 for an unknown name.
int script_key_code(const char* name);
// The script name of a key code, or nullptr when the key has none.
const char* script_key_name(int key);
// All key names, space-separated, for usage texts.
const char* script_key_names();

// A whole number of milliseconds as scripts and the host's options write it: digits only,
// 0 to SCRIPT_MAX_MS. False for anything else.
bool parse_script_ms(const char* text, int64_t* ms);

// Parses a whole script. file_name is used only in messages. On success fills *script and
// returns true; on the first error returns false with *error set to
// "script FILE line N: what is wrong" (script is then left empty). A control byte other than a
// tab, a carriage return, a vertical tab or a form feed (a NUL, an escape, ...) is an error
// wherever it stands in a line, comments included: it would otherwise cut or join words.
bool parse_script(const char* text, size_t length, const char* file_name, Script* script,
                  std::string* error);

// Reads and parses the script file at path; an unreadable file gives
// "script FILE: cannot read it (reason)", one larger than SCRIPT_MAX_BYTES
// "script FILE: larger than 16 MB, too large for a script".
bool load_script(const char* path, Script* script, std::string* error);
