// The headless host's picture capture (capture.h).
#include "host/headless/capture.h"

#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "host/common/png_writer.h"
#include "host/headless/options.h"

namespace {

// Creates dir and its missing parents; true when it exists as a folder afterwards.
bool make_folder(const std::string& dir, std::string* error) {
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i < dir.size() && dir[i] != '/') continue;
    std::string part = dir.substr(0, i);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      *error = "cannot create " + part + ": " + strerror(errno);
      return false;
    }
  }
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = "cannot use " + dir + " as the folder for PNG files: not a folder";
    return false;
  }
  return true;
}

bool same_picture(const ScanFrame* a, const ScanFrame* b) {
  if (a->width != b->width || a->height != b->height || a->text_mode != b->text_mode)
    return false;
  size_t bytes = static_cast<size_t>(a->width) * static_cast<size_t>(a->height) * 4;
  return memcmp(a->rgba, b->rgba, bytes) == 0;
}

}  // namespace

bool capture_start(Capture* capture, const char* png_dir, int64_t every, bool compare,
                   std::string* error) {
  if (png_dir) {
    capture->dir = png_dir;
    while (capture->dir.size() > 1 && capture->dir.back() == '/') capture->dir.pop_back();
    if (!make_folder(capture->dir, error)) return false;
    capture->path.resize(capture->dir.size() + 32);
    capture->every = every;
  }
  capture->compare = png_dir || compare;
  return true;
}

void capture_frame(Capture* capture, const ScanFrame* frame) {
  ++capture->retraces;
  if (!capture->compare) return;
  if (frame->width <= 0 || frame->height <= 0 || frame->width > SCAN_MAX_WIDTH ||
      frame->height > SCAN_MAX_HEIGHT)
    return;
  if (!frame->text_mode) {
    capture->last_graphics = std::chrono::steady_clock::now();
    if (capture->graphics_retraces++ == 0) capture->first_graphics = capture->last_graphics;
  }
  if (capture->have_previous && same_picture(frame, &capture->previous)) return;

  size_t bytes = static_cast<size_t>(frame->width) * static_cast<size_t>(frame->height) * 4;
  capture->previous.width = frame->width;
  capture->previous.height = frame->height;
  capture->previous.text_mode = frame->text_mode;
  capture->previous.number = frame->number;
  memcpy(capture->previous.rgba, frame->rgba, bytes);
  capture->have_previous = true;

  uint64_t change = capture->changes++;
  if (!frame->text_mode) ++capture->frames_shown;
  if (capture->dir.empty() || capture->failed) return;
  if (change % static_cast<uint64_t>(capture->every) != 0) return;
  snprintf(capture->path.data(), capture->path.size(), "%s/frame-%05" PRIu64 ".png",
           capture->dir.c_str(), capture->files);
  if (!png_write_scan_frame(capture->path.data(), frame, &capture->error)) {
    // Stop capturing at the first failure: later files would leave a gap in the numbering.
    capture->failed = true;
    fprintf(stderr, "%s: %s; no further PNG files are written\n", HEADLESS_PROGRAM,
            capture->error.c_str());
    return;
  }
  ++capture->files;
}

// In virtual time the program's computing takes no time, so it draws one frame per retrace:
// the wall time between graphics-mode retraces is the cost of one frame.
double capture_frame_us(const Capture* capture) {
  if (capture->graphics_retraces < 2) return 0;
  return std::chrono::duration<double, std::micro>(capture->last_graphics -
                                                   capture->first_graphics)
             .count() /
         static_cast<double>(capture->graphics_retraces - 1);
}
