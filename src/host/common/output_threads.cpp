// The threads a host's outputs may start (output_threads.h).
#include "host/common/output_threads.h"

#include <sched.h>

#include <cstdlib>

int output_threads_asked() {
  const char* asked = getenv("POLYDEMO_OUTPUT_THREADS");
  if (!asked || !*asked) return -1;
  char* end = nullptr;
  const long n = strtol(asked, &end, 10);
  // The whole text must be the number: "4x" stops before the terminator and gives -1, as does 17.
  return end && *end == '\0' && n >= 0 && n <= OUTPUT_THREADS_MAX ? static_cast<int>(n) : -1;
}

int output_cores() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  cpu_set_t set;
  CPU_ZERO(&set);
  // Counts the cores in the process's affinity mask; a failed call falls through to 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
  return 1;
}
