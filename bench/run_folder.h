// A temporary folder for a benchmark's runs of the program: made under /tmp with copies of the
// program's files (the two objects and the picture), and removed, with everything the runs
// wrote in it, when the bench ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

inline std::vector<std::string>& run_folders_made() {
  static std::vector<std::string> folders;
  return folders;
}

inline void remove_run_folders() {
  for (const std::string& folder : run_folders_made()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
}

// A new folder /tmp/PREFIX-XXXXXX with the program's files: its path, or "" when it could not
// be made.
inline std::string make_run_folder(const char* prefix) {
  std::string folder = std::string("/tmp/") + prefix + "-XXXXXX";
  if (!mkdtemp(folder.data())) return "";
  // (Registered after the list is made, so that the removal runs before the list is gone.)
  if (run_folders_made().empty()) std::atexit(remove_run_folders);
  run_folders_made().push_back(folder);
  for (const char* file : {"cube.plg", "flame.plg", "shuttile.pcx"}) {
    std::error_code error;
    std::filesystem::copy_file(std::string(POLYDEMO_ASSETS_DIR) + "/" + file,
                               folder + "/" + file, error);
    if (error) return "";
  }
  return folder;
}
