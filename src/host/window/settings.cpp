// The window's settings file and --print-config (see settings.h).
#include "host/window/settings.h"

#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>

#include "host/common/command_line.h"
#include "host/common/run_folder.h"
#include "host/common/user_folders.h"

// Fills the window's options from a settings file and the command line, and can print the result.
// read_window_options parses argv into a copy first, then lays the file over the caller's options,
// then argv again, so that a later layer replaces an earlier one. The file is loaded whole and its
// lines are checked before inih walks it; inih pulls lines through read_line and hands pairs to
// take_setting, the two sharing one FileReading. SettingSources gathers where values came from
// along the way, and format_settings prints that above each value.
const char* const WINDOW_SETTINGS[] = {"scale",        "fullscreen",        "filter",
                                       "integer-scale", "shot-dir",         "gif-fps",
                                       "gif-scale",     "gif-graphics-only", "video-format",
                                       "video-scale",   nullptr};

namespace {

// The list must end with nullptr, which is what stops the scan.
bool listed(const char* const* names, const std::string& name) {
  for (; *names; ++names)
    if (name == *names) return true;
  return false;
}

// The longest line taken: inih reads a longer one in pieces, each a line of its own.
const size_t LINE_MAX_CHARS = 190;
// A file of exactly 1048576 bytes is still taken; one byte more is refused.
const long FILE_MAX_BYTES = 1 << 20;

// The state of one parse, given to inih both as read_line's stream and as take_setting's user
// pointer. The options and sources belong to the caller of read_settings_file.
struct FileReading {
  std::string text;  // the whole file
  size_t at = 0;     // where the next line starts
  std::string path;
  // Counts the lines handed out so far. take_setting runs before the next line is read, so there
  // it is the number of the line being handled.
  int line = 0;
  WindowOptions* options;
  SettingSources* sources;
  int error_line = 0;  // the first line that could not be taken (0: none)
  std::string error;
};

// inih's line reader over the file's text, one whole line a call (lines were checked to fit).
char* read_line(char* text, int size, void* stream) {
  FileReading* r = static_cast<FileReading*>(stream);
  if (r->at >= r->text.size() || size < 2) return nullptr;
  size_t end = r->text.find('\n', r->at);
  end = end == std::string::npos ? r->text.size() : end + 1;
  // Leaves room for the closing NUL. A line cut here would come back in two calls and put the line
  // count off; the longest one lines_fit lets through needs 192 bytes (190 characters, newline,
  // NUL).
  size_t n = std::min(end - r->at, (size_t)size - 1);
  memcpy(text, r->text.data() + r->at, n);
  text[n] = 0;
  r->at += n;
  ++r->line;
  return text;
}

// The first line that inih cannot take whole (too long, or with a NUL byte), as an error.
bool lines_fit(const std::string& text, const std::string& path, std::string* error) {
  int line = 1;
  for (size_t at = 0; at < text.size(); ++line) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    // With no NUL left in the text find gives npos, which is larger than end, so the test is
    // false.
    if (text.find('\0', at) < end) {
      *error = path + ":" + std::to_string(line) + ": a NUL byte (not a text file)";
      return false;
    }
    // The newline is not counted: 190 characters pass, 191 do not.
    if (end - at > LINE_MAX_CHARS) {
      *error = path + ":" + std::to_string(line) + ": longer than " +
               std::to_string(LINE_MAX_CHARS) + " characters";
      return false;
    }
    // Steps over the newline. After a last line without one this lands past the size, which ends
    // the loop.
    at = end + 1;
  }
  return true;
}

bool is_true(const std::string& v) { return v == "true" || v == "yes" || v == "on" || v == "1"; }
bool is_false(const std::string& v) {
  return v == "false" || v == "no" || v == "off" || v == "0";
}

// Returns 1 (accepted) even for a refused value. The first refusal is kept in the FileReading
// instead, so that inih's own result stands for syntax errors and read_settings_file can compare
// the two line numbers.
int take_setting(void* user, const char* section, const char* key, const char* value) {
  FileReading* r = static_cast<FileReading*>(user);
  std::string where = r->path + ":" + std::to_string(r->line);
  // Keys above the first section header come with an empty section and are taken like those under
  // [polydemo].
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
    // The option reader is given a flag only as a bare name, which cannot say "off", so the field
    // is cleared here. A new flag among the settings needs its own line here, or its false would
    // change nothing.
    if (is_false(value)) {
      if (name == "--fullscreen") r->options->fullscreen = false;
      if (name == "--integer-scale") r->options->integer_scale = false;
      if (name == "--gif-graphics-only") r->options->gif_graphics_only = false;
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
    // A true flag goes in bare: "fullscreen = yes" becomes --fullscreen, while "filter = sharp"
    // stays --filter=sharp.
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

// Shortens a path under HOME for display. The character after the match must be a slash or the
// end: with HOME=/home/u, /home/u/x becomes ~/x but /home/u2 stays whole. A HOME of one character,
// such as "/", is not used.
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
  // Set before the early returns, so that --print-config can name the file looked for even when
  // there is none.
  sources->file = path;
  if (path.empty()) return true;
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) {
    if (errno == ENOENT || errno == ENOTDIR) return true;
    *error = "cannot read " + path + ": " + strerror(errno);
    return false;
  }
  FileReading r;
  char buffer[65536];
  size_t n;
  // Stops at most one buffer past the limit, so that a huge file is noticed without being loaded
  // whole.
  while ((long)r.text.size() <= FILE_MAX_BYTES && (n = fread(buffer, 1, sizeof buffer, file)) > 0)
    r.text.append(buffer, n);
  bool failed = ferror(file) != 0;
  // Taken before fclose, which may change errno.
  int read_errno = errno;
  fclose(file);
  if (failed) {
    *error = "cannot read " + path + ": " + strerror(read_errno);
    return false;
  }
  if ((long)r.text.size() > FILE_MAX_BYTES) {
    *error = "cannot read " + path + ": larger than " + std::to_string(FILE_MAX_BYTES) +
             " bytes";
    return false;
  }
  if (!lines_fit(r.text, path, error)) return false;
  r.path = path;
  r.options = options;
  r.sources = sources;
  // Values go into *options as the lines are read, so after an error it may hold part of the
  // file's settings.
  int bad = ini_parse_stream(read_line, &r, take_setting, &r);
  if (bad > 0 && (!r.error_line || bad < r.error_line)) {
    *error = path + ":" + std::to_string(bad) + ": not a 'key = value' line or a [section]";
    return false;
  }
  if (bad < 0) {
    *error = "cannot read " + path + ": out of memory";
    return false;
  }
  if (r.error_line) {
    *error = r.error;
    return false;
  }
  return true;
}

// Has to run after read_settings_file, so that its entries replace those the file left for the
// same keys.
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
  // The output follows the order of WINDOW_SETTINGS. A key added there needs a line below, or it
  // prints with an empty value.
  for (const char* const* key = WINDOW_SETTINGS; *key; ++key) {
    std::string name = *key, value;
    if (name == "scale") value = o->scale ? std::to_string(o->scale) : "auto";
    if (name == "fullscreen") value = o->fullscreen ? "true" : "false";
    if (name == "filter") value = o->filter == FILTER_SHARP ? "sharp" : "nearest";
    if (name == "integer-scale") value = o->integer_scale ? "true" : "false";
    if (name == "shot-dir") value = o->shot_dir ? o->shot_dir : default_captures_folder();
    if (name == "gif-fps") value = std::to_string(o->gif_fps);
    if (name == "gif-scale") value = o->gif_scale_4x3 ? "4x3" : "native";
    if (name == "gif-graphics-only") value = o->gif_graphics_only ? "true" : "false";
    if (name == "video-format") value = o->video_mkv ? "mkv" : "mp4";
    if (name == "video-scale") value = o->video_scale ? std::to_string(o->video_scale) : "1";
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
  // The table is placed in the data folder only when that folder was found without a given cube or
  // flame path, is not shared and can be written; otherwise it is placed under the cache folder.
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
  // Parsed into a copy, so that the caller's options still hold their starting values when the
  // file is laid over them.
  WindowOptions first = *options;
  if (!parse_window_options(argc, argv, &first, &error)) {
    fprintf(stderr, "%s: %s (see %s --help)\n", WINDOW_PROGRAM, error.c_str(), WINDOW_PROGRAM);
    return WINDOW_EXIT_USAGE;
  }
  if (first.version) {
    fputs(WINDOW_VERSION_TEXT, stdout);
    // Output to stdout may still be buffered, so the flush is what shows a failed write, for
    // example on a full disk.
    return fflush(stdout) == 0 ? 0 : 1;
  }
  SettingSources sources;
  // Help skips the file, so a broken one cannot keep it from showing; its folders then rest on the
  // command line and the defaults.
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
