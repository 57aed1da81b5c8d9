// The window's settings: which of its options are settings, the settings file that holds them
// ($XDG_CONFIG_HOME/polydemo/polydemo.conf, INI form, read with inih), and --print-config.
// Each "key = value" line of the file is read as the option --key=value through the same
// option reader as the command line, before the command line, so the command line wins and
// every check of a value is the same in both places. A flag takes true or false in the file.
#pragma once

#include <map>
#include <string>

#include "host/window/options.h"

// The option names (without "--") that are settings, ending with nullptr.
extern const char* const WINDOW_SETTINGS[];

// Where each setting in force came from: "the command line", "FILE, line N"; a setting not
// named is the default.
struct SettingSources {
  std::string file;  // the settings file looked for
  std::map<std::string, std::string> from;
};

// Reads the settings file at path into *options. A file that does not exist is no error.
// False with *error "FILE:LINE: reason" for a line that is not "key = value", whose value the
// option refuses, that is longer than 190 characters or holds a NUL byte, or "cannot read
// FILE: reason" (also for a file over 1 MB); a key that is no setting gets a warning
// on stderr ("polydemo: FILE:LINE: unknown setting 'KEY' (ignored)") and is skipped.
bool read_settings_file(const std::string& path, WindowOptions* options, SettingSources* sources,
                        std::string* error);

// Marks the settings that argv names (argv must already be known to parse).
void note_command_line_settings(int argc, char** argv, SettingSources* sources);

// The settings in force, in the file's own form, each after a comment saying where it came
// from (--print-config).
std::string format_settings(const WindowOptions* options, const SettingSources* sources);

// Everything the window reads before it starts: the command line (checked first, so --help
// and --version need no settings file), the settings file, then the command line again over
// it. Returns -1 to go on with *options, or the status to exit with at once after --help,
// --version, --print-config or an error (its line on stderr).
int read_window_options(int argc, char** argv, WindowOptions* options);

// The folders in force, for --help: data, shade table, captures, settings file.
std::string window_folders_text(const WindowOptions* options);
