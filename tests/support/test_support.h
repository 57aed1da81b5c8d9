// Helpers shared by the test suites: temporary folders, files, running a command and
// capturing what the program writes to its console.
#pragma once

#include <string>

// A fresh empty folder under the system's temporary folder, removed with its contents when the
// object goes away.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(const std::string& name) const { return path + "/" + name; }
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& contents);
bool file_exists(const std::string& path);

// Runs a shell command in a folder (empty: the current one). Returns its exit status (or -1
// when it could not be started or was killed); stdout and stderr land in the strings given.
int run_command(const std::string& command, const std::string& directory, std::string* out,
                std::string* err);

// The headless host's full path, and the project's assets and shared test files.
std::string headless_path();
std::string asset_path(const std::string& name);
std::string testdata_path(const std::string& relative);

// Collects everything the program writes to its console while the object lives.
struct ConsoleCapture {
  std::string text;
  ConsoleCapture();
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
};
