// Fuzz target: the PLG and shade-table readers on input that never ends. The input (after its
// first byte, which chooses the reader: even PLG, odd shade table) is sent through a named pipe
// over and over for as long as the reader reads. Every reader must give up within its bound
// and close the file: a reader that loops for ever is a timeout. Whatever it reads, it keeps the
// promises of its own target.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "display/shade_table.h"
#include "fuzz_support.h"
#include "geometry/plg_loader.h"
#include "geometry/vectors.h"

namespace {

const char PLG_PIPE[] = "endless.plg";
SceneObject object;
int32_t before[SHADE_ENTRIES];

std::atomic<bool> reader_done{false};

// Sends the pattern to the pipe until its reader closes it (an empty pattern: the end at once).
// The writer waits for its reader without blocking in open: a reader whose open a signal cut
// short (libFuzzer's timer) never comes, and then the writer ends when the reader is done.
void feed(const std::string& pattern, const char* pipe) {
  int fd = -1;
  while (fd < 0) {
    fd = open(pipe, O_WRONLY | O_NONBLOCK);
    if (fd >= 0) break;
    if (errno != ENXIO && errno != EINTR) fuzz_fail("cannot open the pipe");
    if (reader_done.load()) return;
    usleep(20);
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::string chunk;
  while (!pattern.empty() && chunk.size() < 65536) chunk += pattern;
  while (!chunk.empty() && write(fd, chunk.data(), chunk.size()) > 0) {
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_init();
  build_trig_tables();
  signal(SIGPIPE, SIG_IGN);
  if (mkfifo(PLG_PIPE, 0600) != 0 || mkfifo(SHADE_TABLE_FILE, 0600) != 0)
    fuzz_fail("cannot make the pipes");
  for (int i = 0; i < SHADE_ENTRIES; i++) before[i] = 1000 + i;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool table = data[0] & 1;
  const std::string pattern(reinterpret_cast<const char*>(data + 1), size - 1);
  reader_done.store(false);
  std::thread writer(feed, pattern, table ? SHADE_TABLE_FILE : PLG_PIPE);
  if (table) {
    memcpy(shade_table, before, sizeof shade_table);
    shade_table_changed();
    if (load_shade_table()) {
      for (int i = 0; i < SHADE_ENTRIES; i++) FUZZ_CHECK(shade_table[i] >= 0 && shade_table[i] < 256);
    } else {
      FUZZ_CHECK(memcmp(shade_table, before, sizeof shade_table) == 0);
    }
  } else if (load_plg(&object, PLG_PIPE, 1.0f)) {
    for (int i = 0; i < object.polygon_count; i++)
      for (int k = 0; k < object.polygons[i].vertex_count; k++)
        FUZZ_CHECK(object.polygons[i].indices[k] < object.vertex_count);
  }
  reader_done.store(true);
  writer.join();
  fuzz_take_console();
  return 0;
}
