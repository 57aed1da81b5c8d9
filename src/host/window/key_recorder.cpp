// The window's key recording (key_recorder.h).
#include "host/window/key_recorder.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "machine/keys.h"

// Writes key events as the text lines of a script, through an OutputFile. Opening creates the
// output and writes the head, the hook then appends one line for each event, and closing either
// commits the output or discards it. The failed flag joins them: once a write fails, the hook
// writes nothing more and closing gives up the whole script.
bool key_recorder_open(KeyRecorder* recorder, const char* path, bool shade_table_present,
                       std::string* error) {
  recorder->path = path;
  recorder->failed = false;
  recorder->events = 0;
  if (!output_open(&recorder->out, path, error)) return false;
  recorder->file = recorder->out.file;
  fprintf(recorder->file,
          "# Keys of a polydemo session, on the machine's clock: replay it with\n"
          "#   polydemo-headless --script %s\n"
          "# in a folder with the same asset files.\n"
          "# shade-table file 256x64.bal: %s at the start (replay %s it)\n",
          path, shade_table_present ? "present" : "absent",
          shade_table_present ? "with" : "without");
  return true;
}

void key_recorder_hook(int64_t at_ns, int key, bool down, bool answers_wait, void* context) {
  KeyRecorder* recorder = static_cast<KeyRecorder*>(context);
  if (!recorder->file || recorder->failed) return;
  const char* name = key_name(key);
  const char* action = answers_wait ? "key" : down ? "down" : "up";
  // Paced time takes keys in at whole milliseconds.
  int64_t ms = at_ns / 1000000;
  // Division drops the fraction, so 1,999,999 ns is written as 1 ms. A nameless key becomes a #
  // line like those of the head.
  int written = name ? fprintf(recorder->file, "at %" PRId64 " %s %s\n", ms, action, name)
                     : fprintf(recorder->file, "# at %" PRId64 " %s: key 0x%x has no name\n",
                               ms, action, static_cast<unsigned>(key));
  // One lost line spoils the replay, so failure is never reset here.
  if (written < 0) recorder->failed = true;
  ++recorder->events;
}

bool key_recorder_close(KeyRecorder* recorder, std::string* error) {
  if (!recorder->file) return !recorder->failed;
  // Cleared first, so a later hook call or second close does nothing.
  recorder->file = nullptr;
  if (recorder->failed || ferror(recorder->out.file)) {
    output_discard(&recorder->out);
    *error = "cannot write " + recorder->path + ": " + strerror(EIO);
    return false;
  }
  return output_commit(&recorder->out, error);
}
