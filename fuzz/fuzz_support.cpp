// Shared parts of the fuzz targets (see fuzz_support.h).
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "machine/machine.h"

namespace {

// Grows with each console write until fuzz_take_console empties it, so text left by one input
// would show up in the next.
std::string console;
std::string folder;

void capture_console(const char* text, size_t length, void*) { console.append(text, length); }

void remove_folder() {
  const std::string command = "rm -rf '" + folder + "'";
  if (!folder.empty() && system(command.c_str()) != 0) fprintf(stderr, "cannot remove %s\n",
                                                               folder.c_str());
}

}  // namespace

void fuzz_init() {
  MachineConfig config;
  machine_reset(&config);
  machine_set_console_sink(capture_console, nullptr);
  // Memory-backed when it can be: the readers open a file for every input.
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : getenv("TMPDIR");
  // mkdtemp overwrites the six X's in place, so after the call pattern holds the real folder name.
  std::string pattern = std::string(base ? base : "/tmp") + "/polydemo-fuzz-XXXXXX";
  if (!mkdtemp(&pattern[0]) || chdir(pattern.c_str()) != 0) fuzz_fail("no working folder");
  folder = pattern;
  // Registered only once folder is set; abort skips exit handlers, so a run ended by fuzz_fail
  // leaves its folder behind.
  atexit(remove_folder);
}

std::string fuzz_take_console() {
  std::string text;
  // Swapping with the empty local returns the text and clears the buffer in one step.
  text.swap(console);
  return text;
}

std::string fuzz_write_file(const char* name, const uint8_t* data, size_t size) {
  FILE* file = fopen(name, "wb");
  if (!file) fuzz_fail("cannot write the input file");
  if (size > 0 && fwrite(data, 1, size, file) != size) fuzz_fail("cannot write the input file");
  // Buffered bytes may reach the file only here, so a full disk can first show at the close.
  if (fclose(file) != 0) fuzz_fail("cannot write the input file");
  return folder + "/" + name;
}

void fuzz_fail(const char* what) {
  fprintf(stderr, "broken promise: %s\nconsole: %s\n", what, console.c_str());
  abort();
}
