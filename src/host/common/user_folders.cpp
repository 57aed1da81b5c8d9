// The per-user and per-install folders (see user_folders.h).
#include "host/common/user_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// A relative value counts as unset, so the folders built from it do not depend on the current
// folder.
std::string absolute_variable(const char* name) {
  const char* value = getenv(name);
  return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string home_based(const char* variable, const char* under_home) {
  std::string value = absolute_variable(variable);
  if (!value.empty()) return value;
  std::string home = absolute_variable("HOME");
  return home.empty() ? std::string() : home + under_home;
}

// Drops "." and "a/.." steps, so that messages name the folder plainly.
std::string tidy(const std::string& path) {
  // This works on the text alone and does not follow symbolic links. A ".." at the root is
  // dropped, and the result always starts with "/", so callers must pass an absolute path. For
  // example, "/opt/bin/../share/polydemo" gives "/opt/share/polydemo".
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(at, slash - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

}  // namespace

std::string xdg_data_home() { return home_based("XDG_DATA_HOME", "/.local/share"); }
std::string xdg_config_home() { return home_based("XDG_CONFIG_HOME", "/.config"); }
std::string xdg_cache_home() { return home_based("XDG_CACHE_HOME", "/.cache"); }

std::vector<std::string> xdg_data_dirs() {
  const char* value = getenv("XDG_DATA_DIRS");
  std::string list = value && *value ? value : "/usr/local/share/:/usr/share/";
  std::vector<std::string> dirs;
  size_t at = 0;
  // The bound includes the size itself, so the entry after the last colon is handled too; if
  // empty, it is skipped like any other empty entry.
  while (at <= list.size()) {
    size_t colon = list.find(':', at);
    if (colon == std::string::npos) colon = list.size();
    std::string dir = list.substr(at, colon - at);
    if (!dir.empty() && dir[0] == '/') dirs.push_back(tidy(dir));
    at = colon + 1;
  }
  return dirs;
}

std::string install_data_folder() {
  char binary[PATH_MAX];
  // readlink writes no terminating zero, so one byte is held back for the one set below.
  ssize_t n = readlink("/proc/self/exe", binary, sizeof binary - 1);
  if (n <= 0) return std::string();
  binary[n] = 0;
  std::string path(binary);
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return tidy(path.substr(0, slash) + "/../share/polydemo");
}

std::string default_captures_folder() {
  std::string data = xdg_data_home();
  return data.empty() ? std::string() : data + "/polydemo/captures";
}

std::string config_file_path() {
  std::string config = xdg_config_home();
  return config.empty() ? std::string() : config + "/polydemo/polydemo.conf";
}

// Works like mkdir -p: each leading part of the path is made in turn, parents first. Folders made
// before a failure stay.
bool make_folders(const std::string& path, std::string* error) {
  struct stat st;
  if (path.empty()) {
    *error = "cannot make a folder: no path (is HOME set?)";
    return false;
  }
  // Starting at 1 keeps the leading slash from giving an empty first step. "/a/b" makes "/a" at 2
  // and "/a/b" at 4, the end of the path.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    std::string step = path.substr(0, at);
    // EEXIST also comes back for a plain file. In the middle of the path that makes the next mkdir
    // fail; at the end, the stat below finds it.
    if (mkdir(step.c_str(), 0755) != 0 && errno != EEXIST) {
      *error = "cannot make the folder " + step + ": " + strerror(errno);
      return false;
    }
  }
  // stat follows links, so a link to a folder is accepted, while one that leads nowhere passes
  // mkdir as existing and fails here.
  if (stat(path.c_str(), &st) != 0) {
    *error = "cannot make the folder " + path + ": " + strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *error = "cannot make the folder " + path + ": a file of that name is in the way";
    return false;
  }
  return true;
}
