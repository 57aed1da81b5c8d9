// The hosts' command lines, GNU style: "--name VALUE" or "--name=VALUE" for an option with a
// value, "--name" for a flag. Each host lists its names and reads the options one by one.
#pragma once

#include <string>

struct CommandLineOption {
  std::string name;             // "--name"
  const char* value = nullptr;  // the value; nullptr for a flag
};

// Reads the option at argv[*i], moving *i past a value given as the next word. with_value and
// flags list the host's option names, each ending with nullptr. False with *error ("unknown
// option '-x'", "unexpected argument 'x'", "option --f takes no value", "option --v needs an
// argument") when the word is none of them or its value is missing or not wanted.
bool next_option(int argc, char** argv, int* i, const char* const* with_value,
                 const char* const* flags, CommandLineOption* option, std::string* error);

// Sets *error to message and gives false, for parsers to return in one line.
bool option_error(std::string* error, const std::string& message);
