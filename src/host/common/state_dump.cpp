// The scene state dump of both hosts (state_dump.h).
#include "host/common/state_dump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "demo/demo.h"

bool write_state_dump(const char* path, std::string* error) {
  static char text[1 << 16];
  int length = format_scene_state(text, static_cast<int>(sizeof text));
  if (length < 0) length = 0;
  if (length > static_cast<int>(sizeof text) - 1) length = static_cast<int>(sizeof text) - 1;
  errno = 0;
  FILE* file = fopen(path, "wb");
  bool written = file && fwrite(text, 1, static_cast<size_t>(length), file) ==
                             static_cast<size_t>(length);
  int write_errno = errno;
  if (file && fclose(file) != 0 && written) {
    written = false;
    write_errno = errno;
  }
  if (!written && error)
    *error = std::string("cannot write the scene state to ") + path + ": " +
             strerror(write_errno ? write_errno : EIO);
  return written;
}
