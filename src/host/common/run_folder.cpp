// The folder a host runs the program in: entering it, and the line after a failed start.
#include "host/common/run_folder.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

const char RUN_FOLDER_FILES[] = "cube.plg, flame.plg, shuttile.pcx and 256x64.bal";

namespace {

std::string current_folder() {
  char here[PATH_MAX];
  return getcwd(here, sizeof here) ? std::string(here) : std::string(".");
}

}  // namespace

std::string absolute_path(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return current_folder() + "/" + path;
}

bool enter_run_folder(const char* dir, std::string* folder, std::string* error) {
  if (dir && chdir(dir) != 0) {
    *error = std::string("cannot enter the folder ") + dir + " (--dir): " + strerror(errno);
    return false;
  }
  *folder = current_folder();
  return true;
}

void report_missing_scene_files(const char* program, const std::string& folder) {
  fprintf(stderr,
          "%s: could not load the scene's objects from %s (--dir DIR names the folder that "
          "holds %s)\n",
          program, folder.c_str(), RUN_FOLDER_FILES);
}
