// Fuzz target: the key-script parser on any text. A script it takes holds only keys that have
// names, times inside the limits and at most two events a line (a tap), and its
// text holds no byte a script cannot mean; one it refuses names the file and the line, and
// leaves the script empty.
#include <algorithm>
#include <cstring>

#include "fuzz_support.h"
#include "host/common/script.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Script script;
  script.answers.push_back(1);  // must not survive a refusal
  std::string error;
  const char* text = reinterpret_cast<const char*>(data);
  if (!parse_script(text, size, "fuzz.txt", &script, &error)) {
    FUZZ_CHECK(error.compare(0, strlen("script fuzz.txt line "), "script fuzz.txt line ") == 0);
    FUZZ_CHECK(script.timed.empty() && script.answers.empty());
    return 0;
  }
  for (size_t i = 0; i < size; i++) {
    const unsigned char c = data[i];
    FUZZ_CHECK(c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f');
    FUZZ_CHECK(c != 0x7F);
  }
  // A line gives at most two timed events (a tap).
  const size_t lines = static_cast<size_t>(std::count(text, text + size, '\n')) + 1;
  FUZZ_CHECK(script.timed.size() <= 2 * lines);
  for (const ScriptKeyEvent& event : script.timed) {
    FUZZ_CHECK(script_key_name(event.key) != nullptr);
    FUZZ_CHECK(event.at_ms >= 0 && event.at_ms <= SCRIPT_MAX_MS + SCRIPT_TAP_MS);
  }
  for (int key : script.answers) FUZZ_CHECK(script_key_name(key) != nullptr);
  return 0;
}
