// Helpers shared by the test suites (see test_support.h).
#include "test_support.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "machine/machine.h"

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base ? base : "/tmp") + "/polydemo-test-XXXXXX";
  char* made = mkdtemp(&pattern[0]);
  if (!made) throw std::runtime_error("cannot make a temporary folder");
  path = made;
}

TempDir::~TempDir() {
  std::string command = "rm -rf '" + path + "'";
  if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", path.c_str());
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

int run_command(const std::string& command, const std::string& directory, std::string* out,
                std::string* err) {
  TempDir capture;
  std::string full = command + " >'" + capture.file("out") + "' 2>'" + capture.file("err") +
                     "' </dev/null";
  if (!directory.empty()) full = "cd '" + directory + "' && " + full;
  int status = system(full.c_str());
  if (out) *out = read_file(capture.file("out"));
  if (err) *err = read_file(capture.file("err"));
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string headless_path() { return POLYDEMO_HEADLESS; }
std::string asset_path(const std::string& name) { return std::string(POLYDEMO_ASSETS_DIR) + "/" + name; }
std::string testdata_path(const std::string& relative) {
  return std::string(POLYDEMO_TESTDATA_DIR) + "/" + relative;
}

static void capture_console(const char* text, size_t length, void* context) {
  static_cast<ConsoleCapture*>(context)->text.append(text, length);
}

ConsoleCapture::ConsoleCapture() { machine_set_console_sink(capture_console, this); }
ConsoleCapture::~ConsoleCapture() { machine_set_console_sink(nullptr, nullptr); }
