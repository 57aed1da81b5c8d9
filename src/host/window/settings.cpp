// The window's settings file and --print-config (see settings.h).
#include "host/window/settings.h"

#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>

#include "host/common/command_line.h"
#include "host/common/run_folder.h"
#include "host/common/user_folders.h"

const char* const WINDOW_SETTINGS[] = {"scale", "fullscreen", "filter", "integer-scale",
                                       "shot-dir", nullptr};

namespace {

bool listed(const char* const* names, const std::string& name) {
  for (; *names; ++names)
    if (name == *names) return true;
  return false;
}

struct FileReading {
  FILE* file;
  std::string path;
  int line = 0;
  bool at_line_start = true;
  WindowOptions* options;
  SettingSources* sources;
  int error_line = 0;  // the first line that could not be taken (0: none)
  std::string error;
};

// inih's line reader, counting the lines it hands over.
char* read_line(char* text, int size, void* stream) {
  FileReading* r = static_cast<FileReading*>(stream);
  char* got = fgets(text, size, r->file);
  if (!got) return nullptr;
  if (r->at_line_start) ++r->line;
  size_t n = strlen(got);
  r->at_line_start = n > 0 && got[n - 1] == '\n';
  return got;
}

bool is_true(const std::string& v) { return v == "true" || v == "yes" || v == "on" || v == "1"; }
bool is_false(const std::string& v) {
  return v == "false" || v == "no" || v == "off" || v == "0";
}

int take_setting(void* user, const char* section, const char* key, const char* value) {
  FileReading* r = static_cast<FileReading*>(user);
  std::string where = r->path + ":" + std::to_string(r->line);
  if (*section && strcmp(section, "polydemo") != 0) {
    fprintf(stderr, "%s: %s: setting '%s' in the unknown section [%s] (ignored)\n",
            WINDOW_PROGRAM, where.c_str(), key, section);
    return 1;
  }
  if (!listed(WINDOW_SETTINGS, key)) {
    fprintf(stderr, "%s: %s: unknown setting '%s' (ignored)\n", WINDOW_PROGRAM, where.c_str(),
            key);
    return 1;
  }
  std::string name = std::string("--") + key;
  std::string word = name + "=" + value;
  if (listed(WINDOW_FLAGS, name)) {
    if (is_false(value)) {
      if (name == "--fullscreen") r->options->fullscreen = false;
      if (name == "--integer-scale") r->options->integer_scale = false;
      r->sources->from[key] = r->path + ", line " + std::to_string(r->line);
      return 1;
    }
    if (!is_true(value)) {
      if (!r->error_line) {
        r->error_line = r->line;
        r->error = where + ": " + key + " takes true or false, not '" + value + "'";
      }
      return 1;
    }
    word = name;
  }
  // The option records point into the word: it lives as long as the process, never moved.
  static std::list<std::string> kept;
  kept.push_back(word);
  std::string program = WINDOW_PROGRAM;
  char* argv[] = {&program[0], &kept.back()[0], nullptr};
  std::string why;
  if (!parse_window_options(2, argv, r->options, &why)) {
    if (!r->error_line) {
      r->error_line = r->line;
      r->error = where + ": " + why;
    }
    return 1;
  }
  r->sources->from[key] = r->path + ", line " + std::to_string(r->line);
  return 1;
}

std::string shown_path(const std::string& path) {
  const char* home = getenv("HOME");
  size_t n = home ? strlen(home) : 0;
  if (n > 1 && path.compare(0, n, home) == 0 && (path.size() == n || path[n] == '/'))
    return "~" + path.substr(n);
  return path;
}

}  // namespace

bool read_settings_file(const std::string& path, WindowOptions* options, SettingSources* sources,
                        std::string* error) {
  sources->file = path;
  if (path.empty()) return true;
  FILE* file = fopen(path.c_str(), "r");
  if (!file) {
    if (errno == ENOENT || errno == ENOTDIR) return true;
    *error = "cannot read " + path + ": " + strerror(errno);
    return false;
  }
  FileReading r;
  r.file = file;
  r.path = path;
  r.options = options;
  r.sources = sources;
  int bad = ini_parse_stream(read_line, &r, take_setting, &r);
  bool failed = ferror(file) != 0;
  fclose(file);
  if (failed) {
    *error = "cannot read " + path + ": " + strerror(EIO);
    return false;
  }
  if (bad > 0 && (!r.error_line || bad < r.error_line)) {
    *error = path + ":" + std::to_string(bad) + ": not a 'key = value' line or a [section]";
    return false;
  }
  if (r.error_line) {
    *error = r.error;
    return false;
  }
  return true;
}

void note_command_line_settings(int argc, char** argv, SettingSources* sources) {
  for (int i = 1; i < argc; ++i) {
    CommandLineOption option;
    std::string error;
    if (!next_option(argc, argv, &i, WINDOW_OPTIONS_WITH_VALUE, WINDOW_FLAGS, &option, &error))
      return;
    std::string key = option.name.substr(2);
    if (listed(WINDOW_SETTINGS, key)) sources->from[key] = "the command line";
  }
}

std::string format_settings(const WindowOptions* o, const SettingSources* sources) {
  std::string out = "# polydemo: the settings in force, in the form of the settings file\n# " +
                    sources->file + "\n";
  for (const char* const* key = WINDOW_SETTINGS; *key; ++key) {
    std::string name = *key, value;
    if (name == "scale") value = o->scale ? std::to_string(o->scale) : "auto";
    if (name == "fullscreen") value = o->fullscreen ? "true" : "false";
    if (name == "filter") value = o->filter == FILTER_SHARP ? "sharp" : "nearest";
    if (name == "integer-scale") value = o->integer_scale ? "true" : "false";
    if (name == "shot-dir") value = o->shot_dir ? o->shot_dir : default_captures_folder();
    auto from = sources->from.find(name);
    out += "\n# " + (from == sources->from.end() ? std::string("the default")
                                                  : "from " + from->second) + "\n";
    out += name + " = " + value + "\n";
  }
  return out;
}

std::string window_folders_text(const WindowOptions* options) {
  RunRequest request;
  request.dir = options->dir;
  request.cube = options->cube_path;
  request.flame = options->flame_path;
  bool shared = false;
  std::string data = find_data_folder(&request, nullptr, &shared);
  std::string cache = xdg_cache_home();
  std::string table;
  if (data.empty())
    table = "none (no data found)";
  else if (!request.cube && !request.flame && !shared && access(data.c_str(), W_OK | X_OK) == 0)
    table = shown_path(data) + "/256x64.bal";
  else
    table = shown_path(cache) + "/polydemo/run-*/256x64.bal (a folder for each data folder)";
  std::string captures = options->shot_dir ? absolute_path(options->shot_dir)
                                           : default_captures_folder();
  std::string config = config_file_path();
  struct stat st;
  bool config_there = !config.empty() && stat(config.c_str(), &st) == 0;
  return "\nFolders in force:\n"
         "  data          " + (data.empty() ? std::string("none holds cube.plg and flame.plg")
                                            : shown_path(data)) + "\n"
         "  shade table   " + table + "\n"
         "  captures      " + shown_path(captures) + "\n"
         "  settings file " + shown_path(config) + (config_there ? "" : " (none yet)") + "\n";
}

int read_window_options(int argc, char** argv, WindowOptions* options) {
  std::string error;
  WindowOptions first = *options;
  if (!parse_window_options(argc, argv, &first, &error)) {
    fprintf(stderr, "%s: %s (see %s --help)\n", WINDOW_PROGRAM, error.c_str(), WINDOW_PROGRAM);
    return WINDOW_EXIT_USAGE;
  }
  if (first.version) {
    fputs(WINDOW_VERSION_TEXT, stdout);
    return fflush(stdout) == 0 ? 0 : 1;
  }
  SettingSources sources;
  if (!first.help && !read_settings_file(config_file_path(), options, &sources, &error)) {
    fprintf(stderr, "%s: %s\n", WINDOW_PROGRAM, error.c_str());
    return WINDOW_EXIT_USAGE;
  }
  if (first.help) *options = first;
  else parse_window_options(argc, argv, options, &error);  // as above, so no error
  if (options->help) {
    fputs(WINDOW_USAGE, stdout);
    fputs(window_folders_text(options).c_str(), stdout);
    return fflush(stdout) == 0 ? 0 : 1;
  }
  if (options->print_config) {
    note_command_line_settings(argc, argv, &sources);
    fputs(format_settings(options, &sources).c_str(), stdout);
    return fflush(stdout) == 0 ? 0 : 1;
  }
  return -1;
}
