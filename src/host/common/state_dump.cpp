// The scene state dump of both hosts (state_dump.h).
#include "host/common/state_dump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "demo/demo.h"
#include "host/common/output_file.h"

bool write_state_dump(const char* path, std::string* error) {
  static char text[1 << 16];
  int length = format_scene_state(text, static_cast<int>(sizeof text));
  if (length < 0) length = 0;
  if (length > static_cast<int>(sizeof text) - 1) length = static_cast<int>(sizeof text) - 1;
  // Under a temporary name until complete, so that a failure leaves no empty or cut file.
  OutputFile out;
  std::string why;
  if (output_open(&out, path, &why)) {
    output_write(&out, text, static_cast<size_t>(length));
    if (output_commit(&out, &why)) return true;
  }
  // "cannot write PATH: reason" as the scene state's own message.
  size_t colon = why.rfind(": ");
  if (error)
    *error = std::string("cannot write the scene state to ") + path +
             (colon == std::string::npos ? std::string(": ") + strerror(EIO) : why.substr(colon));
  return false;
}
