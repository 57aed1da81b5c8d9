// The window host's command line: what a session is asked to keep.
#pragma once

#include <string>

struct WindowOptions {
  const char* record_keys_path = nullptr;  // --record-keys FILE
  const char* dump_state_path = nullptr;   // --dump-state FILE
};

// Reads argv[1..argc-1]; false with *error (without the program's name) on a bad argument.
bool parse_window_options(int argc, char** argv, WindowOptions* options, std::string* error);

// The folder screenshots and recordings go to.
std::string shot_folder();
