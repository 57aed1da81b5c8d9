// Fuzz target: the window's settings file reader on any file. A file it takes gives settings
// inside their limits; one it refuses says why, beginning with the file's name and a line
// number within the file. (Its warnings for unknown keys are silenced.)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "host/window/settings.h"

namespace {

int null_fd = -1, stderr_fd = -1;  // the reader's warnings go to the first, libFuzzer's to the second

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_init();
  null_fd = open("/dev/null", O_WRONLY);
  stderr_fd = dup(2);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz_write_file("polydemo.conf", data, size);
  WindowOptions options;
  SettingSources sources;
  std::string error;
  fflush(stderr);
  dup2(null_fd, 2);
  bool taken = read_settings_file(path, &options, &sources, &error);
  fflush(stderr);
  dup2(stderr_fd, 2);
  if (taken) {
    FUZZ_CHECK(error.empty());
    FUZZ_CHECK(options.scale >= 0 && options.scale <= WINDOW_SCALE_MAX);
    FUZZ_CHECK(options.filter == FILTER_SHARP || options.filter == FILTER_NEAREST);
    FUZZ_CHECK(!options.shot_dir || *options.shot_dir);
    FUZZ_CHECK(!options.help && !options.print_config && !options.dir && !options.cube_path);
    for (const auto& from : sources.from) FUZZ_CHECK(from.second.compare(0, path.size(), path) == 0);
    std::string text = format_settings(&options, &sources);
    FUZZ_CHECK(text.compare(0, 2, "# ") == 0);
  } else {
    FUZZ_CHECK(error.compare(0, path.size() + 1, path + ":") == 0);
    long line = atol(error.c_str() + path.size() + 1);
    long lines = 1 + (long)std::count(data, data + size, '\n');
    FUZZ_CHECK(line >= 1 && line <= lines);
  }
  return 0;
}
