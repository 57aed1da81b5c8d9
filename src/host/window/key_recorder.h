// The window's --record-keys: every key change the program's keyboard takes in, and every
// answer to a console key wait, written as a headless key script on the machine's clock
// (the machine runs paced for it, so that the script replays the session exactly).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/common/output_file.h"

// The script goes to a temporary file beside FILE and is renamed into place when it is closed
// complete; a session whose script could not be written leaves none.
struct KeyRecorder {
  OutputFile out;
  FILE* file = nullptr;  // out.file
  std::string path;
  bool failed = false;
  uint64_t events = 0;
};

// Creates the script file and writes its head: how it was made and whether the shade-table
// file was there at the start (which changes the random numbers the start-up draws, so a
// replay needs the same). False with *error.
bool key_recorder_open(KeyRecorder* recorder, const char* path, bool shade_table_present,
                       std::string* error);

// The machine's key record hook (machine_set_key_record_hook), with the recorder as context.
void key_recorder_hook(int64_t at_ns, int key, bool down, bool answers_wait, void* context);

// Closes the file; false with *error when anything could not be written.
bool key_recorder_close(KeyRecorder* recorder, std::string* error);
