// The per-user and per-install folders the native hosts use, after the XDG base directory
// rules: where data may be found, where the shade table is cached, where captures go and
// where the window's settings file is. Each is read from the environment when asked.
#pragma once

#include <string>
#include <vector>

// $XDG_DATA_HOME, $XDG_CONFIG_HOME, $XDG_CACHE_HOME: the variable when it holds an absolute
// path, else $HOME/.local/share, $HOME/.config, $HOME/.cache. Empty when neither can be had.
std::string xdg_data_home();
std::string xdg_config_home();
std::string xdg_cache_home();
// $XDG_DATA_DIRS split at ':' (relative entries left out), or /usr/local/share and /usr/share
// when it is unset or empty.
std::vector<std::string> xdg_data_dirs();

// The install's own data folder: ../share/polydemo beside the folder of the running binary
// (read from /proc/self/exe, so that a relocated install finds its own), without the "..".
// Empty when the binary's path cannot be read.
std::string install_data_folder();

// Where screenshots and recordings go when no folder is named: $XDG_DATA_HOME/polydemo/captures.
std::string default_captures_folder();
// The window's settings file: $XDG_CONFIG_HOME/polydemo/polydemo.conf.
std::string config_file_path();

// Makes the folder and any missing parents (mode 0755 less the umask). True when it exists as
// a folder afterwards; else false with *error ("cannot make the folder X: reason").
bool make_folders(const std::string& path, std::string* error);
