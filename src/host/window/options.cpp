// The window host's command line (options.h).
#include "host/window/options.h"

#include <limits.h>
#include <unistd.h>

bool parse_window_options(int argc, char** argv, WindowOptions* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], name = arg;
    const char* value = nullptr;
    size_t equals = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = argv[i] + equals + 1;
    }
    if (name != "--record-keys" && name != "--dump-state") {
      *error = (arg.compare(0, 1, "-") == 0 ? "unknown option '" : "unexpected argument '") +
               arg + "'";
      return false;
    }
    if (!value) {
      if (i + 1 >= argc) {
        *error = "option " + name + " needs an argument";
        return false;
      }
      value = argv[++i];
    }
    if (!*value) {
      *error = "option " + name + " needs a non-empty argument";
      return false;
    }
    if (name == "--record-keys") options->record_keys_path = value;
    if (name == "--dump-state") options->dump_state_path = value;
  }
  return true;
}

std::string shot_folder() {
  char here[PATH_MAX];
  return getcwd(here, sizeof here) ? here : ".";
}
