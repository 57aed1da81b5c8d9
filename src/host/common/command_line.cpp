// The hosts' command lines (command_line.h).
#include "host/common/command_line.h"

namespace {

bool listed(const char* const* names, const std::string& name) {
  for (; *names; ++names)
    if (name == *names) return true;
  return false;
}

}  // namespace

bool option_error(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

bool next_option(int argc, char** argv, int* i, const char* const* with_value,
                 const char* const* flags, CommandLineOption* option, std::string* error) {
  std::string arg = argv[*i];
  option->name = arg;
  option->value = nullptr;
  size_t equals = arg.find('=');
  // Only a word beginning with "--" is split, at its first "=": "--name=a=b" gives "--name" and
  // "a=b". "--name=" gives an empty value that is not nullptr, so it counts as given.
  if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
    option->name = arg.substr(0, equals);
    // Points into argv rather than into arg, which is gone on return.
    option->value = argv[*i] + equals + 1;
  }
  bool takes_value = listed(with_value, option->name);
  bool is_flag = listed(flags, option->name);
  if (!takes_value && !is_flag)
    return option_error(
        error,
        (arg.compare(0, 1, "-") == 0 ? "unknown option '" : "unexpected argument '") + arg + "'");
  if (is_flag && option->value)
    return option_error(error, "option " + option->name + " takes no value");
  if (takes_value && !option->value) {
    if (*i + 1 >= argc) return option_error(error, "option " + option->name + " needs an argument");
    // The next word is taken whatever it looks like, even "--other". *i stays on it, so the
    // caller's own step reaches the next option.
    option->value = argv[++*i];
  }
  return true;
}
