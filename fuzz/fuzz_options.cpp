// Fuzz target: the headless host's option parser on any command line (the input split at NUL
// bytes into arguments). A command line it takes gives values inside their limits and file
// names that are arguments it was given; one it refuses says why, without the program's name.
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "host/common/gif_writer.h"
#include "host/common/script.h"
#include "host/common/video_writer.h"
#include "host/headless/options.h"

namespace {

// Whether p points into one of the arguments (a value is an argument or its part after '=').
bool within_arguments(const char* p, const std::vector<std::string>& arguments,
                      const std::vector<char*>& argv) {
  for (size_t i = 1; i < argv.size(); i++)
    if (p >= argv[i] && p <= argv[i] + arguments[i].size()) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments = {HEADLESS_PROGRAM};
  std::string current;
  for (size_t i = 0; i < size && arguments.size() < 64; i++) {
    if (data[i] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (!current.empty() || size == 0) arguments.push_back(current);
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  Options options;
  std::string error;
  const int argc = static_cast<int>(arguments.size());
  if (!parse_options(argc, argv.data(), &options, &error)) {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(error.compare(0, strlen(HEADLESS_PROGRAM), HEADLESS_PROGRAM) != 0);
    return 0;
  }
  FUZZ_CHECK(options.escape_ms == -1 || (options.escape_ms >= 0 && options.escape_ms <= SCRIPT_MAX_MS));
  FUZZ_CHECK(options.max_ms >= 1 && options.max_ms <= SCRIPT_MAX_MS);
  FUZZ_CHECK(options.every >= 1 && options.every <= SCRIPT_MAX_MS);
  FUZZ_CHECK(!options.every_given || options.png_dir);
  FUZZ_CHECK(gif_fps_valid(options.gif_fps));
  FUZZ_CHECK(options.video_scale == 0 ||
             (options.video_scale >= 1 && options.video_scale <= VIDEO_SCALE_MAX));
  for (const char* path : {options.script_path, options.png_dir, options.dump_path,
                           options.gif_path, options.video_path}) {
    if (!path) continue;
    FUZZ_CHECK(*path != '\0');
    FUZZ_CHECK(within_arguments(path, arguments, argv));
  }
  return 0;
}
