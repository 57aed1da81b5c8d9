// Helpers shared by the test suites (see test_support.h).
#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "machine/machine.h"
#include "machine/pc.h"

namespace {

// Every test process gets a home of its own: the hosts read a settings file, look for data and
// keep caches and captures under HOME and the XDG folders, and a test must see neither the
// user's files nor an installed demo's. A test that means to set them sets them itself.
struct PrivateHome {
  std::string path;
  PrivateHome() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/polydemo-test-home-XXXXXX";
    if (!mkdtemp(&pattern[0])) return;
    path = pattern;
    setenv("HOME", path.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (path + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (path + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (path + "/cache").c_str(), 1);
    setenv("XDG_DATA_DIRS", (path + "/system").c_str(), 1);
  }
  ~PrivateHome() {
    if (path.empty()) return;
    std::string command = "rm -rf '" + path + "'";
    if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", path.c_str());
  }
};
PrivateHome private_home;

}  // namespace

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

EndlessPipe::EndlessPipe(const std::string& fifo_path, const std::string& pattern,
                         const std::string& prefix)
    : path(fifo_path) {
  signal(SIGPIPE, SIG_IGN);  // a closed reader shows as EPIPE, not as the end of the test
  if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make " + path);
  std::string chunk;
  while (!pattern.empty() && chunk.size() < 65536) chunk += pattern;
  writer = std::thread([this, chunk, prefix] {
    // Waits for a reader without blocking in open, so that it ends with the object even when
    // nobody ever opens the pipe.
    int fd = -1;
    while (fd < 0 && !done.load()) {
      fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) usleep(50);
    }
    if (fd < 0) return;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    bool reading = prefix.empty() || write(fd, prefix.data(), prefix.size()) > 0;
    while (reading && !chunk.empty()) reading = write(fd, chunk.data(), chunk.size()) > 0;
    close(fd);
  });
}

EndlessPipe::~EndlessPipe() {
  done.store(true);
  // The reader is the test itself, done by now; a writer still waiting for one gives up.
  writer.join();
  unlink(path.c_str());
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
bool testdata_present() { return file_exists(POLYDEMO_TESTDATA_DIR); }

std::string testdata_path(const std::string& relative) {
  return std::string(POLYDEMO_TESTDATA_DIR) + "/" + relative;
}

static void capture_console(const char* text, size_t length, void* context) {
  static_cast<ConsoleCapture*>(context)->text.append(text, length);
}

ConsoleCapture::ConsoleCapture() { machine_set_console_sink(capture_console, this); }
ConsoleCapture::~ConsoleCapture() { machine_set_console_sink(nullptr, nullptr); }

static void select_read_plane(int plane) {
  port_out(0x3CE, 0x04);
  port_out(0x3CF, static_cast<uint8_t>(plane));
}

std::vector<uint8_t> read_video_window() {
  std::vector<uint8_t> bytes(4 * 0x10000);
  for (int plane = 0; plane < 4; plane++) {
    select_read_plane(plane);
    for (uint32_t offset = 0; offset < 0x10000; offset++)
      bytes[offset * 4 + plane] = mem_load8(0xA0000 + offset);
  }
  return bytes;
}

std::vector<uint8_t> read_page_pixels(uint32_t page) {
  std::vector<uint8_t> pixels(320 * 400);
  for (int plane = 0; plane < 4; plane++) {
    select_read_plane(plane);
    for (int y = 0; y < 400; y++)
      for (int x = plane; x < 320; x += 4) pixels[y * 320 + x] = mem_load8(page + y * 80 + (x >> 2));
  }
  return pixels;
}

int painted_count(const std::vector<uint8_t>& bytes) {
  int n = 0;
  for (uint8_t b : bytes) n += b != 0;
  return n;
}

void copy_assets(const std::string& folder) {
  for (const char* name : {"cube.plg", "flame.plg", "shuttile.pcx"})
    if (file_exists(asset_path(name))) write_file(folder + "/" + name, read_file(asset_path(name)));
}

RunResult RunFolder::run(const std::string& options) {
  RunResult r;
  r.status = run_command("timeout 60 '" + headless_path() + "' " + options, dir.path, &r.out, &r.err);
  return r;
}

std::vector<std::string> png_files_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).find(".png") != std::string::npos) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}
