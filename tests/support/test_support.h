// Helpers shared by the test suites: temporary folders, files, running a command and
// capturing what the program writes to its console.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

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

// A named pipe at path that sends prefix once and then pattern over and over for as long as a
// reader keeps it open: an input that never ends. The writer stops when the reader closes (or
// at destruction, even when nobody opened the pipe).
struct EndlessPipe {
  std::string path;
  std::atomic<bool> done{false};
  std::thread writer;
  EndlessPipe(const std::string& path, const std::string& pattern,
              const std::string& prefix = "");
  ~EndlessPipe();
  EndlessPipe(const EndlessPipe&) = delete;
  EndlessPipe& operator=(const EndlessPipe&) = delete;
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
// The shared real-world test files sit beside the clone, not in it: a lone clone has none, and
// the tests that read them skip with one line saying so.
bool testdata_present();
#define SKIP_WITHOUT_TESTDATA()                                                   \
  if (!testdata_present())                                                        \
  GTEST_SKIP() << "no shared test files at " POLYDEMO_TESTDATA_DIR                \
                  " (the folder shared/testdata beside the clone): skipped"


// Collects everything the program writes to its console while the object lives.
struct ConsoleCapture {
  std::string text;
  ConsoleCapture();
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
};

// Video memory read back through the Graphics Controller's Read Map Select. The whole 64 KB
// window with its four planes interleaved (byte 4 * offset + plane): its first 128,000 bytes are
// page 0 in screen order, pixel (x, y) at y * 320 + x.
std::vector<uint8_t> read_video_window();
// The page starting at address `page`, in screen order: 320 x 400 palette indices.
std::vector<uint8_t> read_page_pixels(uint32_t page);
// How many bytes of a read-back are not 0.
int painted_count(const std::vector<uint8_t>& bytes);

// Copies the program's asset files (cube.plg, flame.plg, shuttile.pcx, those that exist) into
// a folder.
void copy_assets(const std::string& folder);

// One run of the headless host: its exit status, stdout and stderr.
struct RunResult {
  int status;
  std::string out, err;
};

// A fresh folder with copies of the assets, to run the headless host in.
struct RunFolder {
  TempDir dir;
  RunFolder() { copy_assets(dir.path); }
  // Runs the headless host with the options, in the folder. A run takes well under a second;
  // one that never ends is stopped after 60 s and gives status 124.
  RunResult run(const std::string& options);
};

// The names of the PNG files in a folder, sorted.
std::vector<std::string> png_files_in(const std::string& dir);
