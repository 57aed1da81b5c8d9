// The headless host's picture capture (capture.h).
#include "host/headless/capture.h"

#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "host/common/inspect_json.h"
#include "host/common/png_writer.h"
#include "host/common/recorded_picture.h"
#include "host/headless/options.h"

namespace {

// Creates dir and its missing parents; true when it exists as a folder afterwards.
bool make_folder(const std::string& dir, std::string* error,
                 const char* what = "the folder for PNG files") {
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
    *error = "cannot use " + dir + " as " + what + ": not a folder";
    return false;
  }
  return true;
}

// Copies the last finished frame's record into capture->record: false when there is none.
bool fresh_record(Capture* capture) { return inspect_latest(&capture->record); }

// The frame with the overlay drawn over a copy of it; the frame itself without an overlay, in
// text mode, or before the first record.
const ScanFrame* with_overlay(Capture* capture, const ScanFrame* frame) {
  if (capture->overlay == OVERLAY_NONE || frame->text_mode) return frame;
  if (!fresh_record(capture)) return frame;
  ScanFrame* out = &capture->overlaid;
  recorded_picture_copy(out, frame, true);
  draw_overlay(out, &capture->record, capture->overlay);
  return out;
}

bool same_picture(const ScanFrame* a, const ScanFrame* b) {
  if (a->width != b->width || a->height != b->height || a->text_mode != b->text_mode)
    return false;
  size_t bytes = static_cast<size_t>(a->width) * static_cast<size_t>(a->height) * 4;
  return memcmp(a->rgba, b->rgba, bytes) == 0;
}

// The first multiple of eight at or after from (a multiple of eight) where a's and b's eight
// numbers there differ, or n (a multiple of eight); thirty-two numbers at a time where they agree.
int next_word_difference(const uint8_t* a, const uint8_t* b, int from, int n) {
  int i = from;
  for (;;) {
    while (i % 32 != 0 && i < n) {
      uint64_t u, v;
      memcpy(&u, a + i, 8);
      memcpy(&v, b + i, 8);
      if (u != v) return i;
      i += 8;
    }
    for (; i + 32 <= n; i += 32) {
      uint64_t u[4], v[4];
      memcpy(u, a + i, 32);
      memcpy(v, b + i, 32);
      if (((u[0] ^ v[0]) | (u[1] ^ v[1]) | (u[2] ^ v[2]) | (u[3] ^ v[3])) != 0) break;
    }
    if (i >= n) return n;
    for (int k = 0; k < 4 && i < n; ++k, i += 8) {
      uint64_t u, v;
      memcpy(&u, a + i, 8);
      memcpy(&v, b + i, 8);
      if (u != v) return i;
    }
  }
}

// The two graphics pictures are the same when every pixel has the same colour: where the
// palettes agree, only the pixels whose index changed need a look. When they differ, *same_up_to
// tells how many of the page's first indices are the same as the picture before's (0 when the
// palettes differ), so that only the rest is copied.
bool same_graphics(const Capture* capture, const RetraceView* view, int* same_up_to) {
  static_assert(SCAN_PAGE_PIXELS % 8 == 0, "the page is compared eight indices at a time");
  const uint8_t* old_page = capture->previous_page;
  const uint32_t* old_colours = capture->previous_colours;
  *same_up_to = 0;
  if (memcmp(old_colours, view->colours, sizeof capture->previous_colours) == 0) {
    // Only a word that differs is looked at index by index: indices may differ where colours
    // do not.
    int first_word = -1;
    for (int i = next_word_difference(old_page, view->page, 0, SCAN_PAGE_PIXELS);
         i < SCAN_PAGE_PIXELS;
         i = next_word_difference(old_page, view->page, i + 8, SCAN_PAGE_PIXELS)) {
      if (first_word < 0) first_word = i;
      for (int k = i; k < i + 8; ++k)
        if (old_colours[old_page[k]] != old_colours[view->page[k]]) {
          *same_up_to = first_word;
          return false;
        }
    }
    return true;
  }
  for (int i = 0; i < SCAN_PAGE_PIXELS; ++i)
    if (old_colours[old_page[i]] != view->colours[view->page[i]]) return false;
  return true;
}

// Stops capturing at the first failure: later files would leave a gap in the numbering.
void report_png_failure(Capture* capture) {
  capture->failed = true;
  fprintf(stderr, "%s: %s; no further PNG files are written\n", HEADLESS_PROGRAM,
          capture->error.c_str());
}

// One retrace's picture after the comparison: a new one is counted, and a PNG file is written
// when one is due (a new picture, every every-th; or with every_retrace, every graphics-mode
// retrace, numbered by it). scan gives the ScanFrame, asked for only when a file is written.
void take_picture(Capture* capture, bool text_mode, bool same, uint64_t graphics_retrace,
                  const ScanFrame* (*scan)(const void*), const void* scan_context) {
  uint64_t candidate = 0;  // the file's number among those that may be written
  if (!same) {
    candidate = capture->changes++;
    if (!text_mode) ++capture->frames_shown;
  }
  if (capture->every_retrace) {
    if (text_mode) return;
    candidate = graphics_retrace;
  } else if (same) {
    return;
  }
  if ((capture->dir.empty() && capture->inspect_dir.empty()) || capture->failed) return;
  if (candidate % static_cast<uint64_t>(capture->every) != 0) return;
  const ScanFrame* frame = scan(scan_context);
  if (!frame) return;
  const bool recorded = !text_mode && !capture->inspect_dir.empty() && fresh_record(capture);
  if (recorded) {
    const uint64_t number = capture->every_retrace ? candidate
                            : capture->dir.empty() ? capture->inspect_files
                                                   : capture->files;
    snprintf(capture->inspect_path.data(), capture->inspect_path.size(),
             "%s/frame-%05" PRIu64 ".json", capture->inspect_dir.c_str(), number);
    if (!write_inspect_json(capture->inspect_path.data(), &capture->record,
                            static_cast<int64_t>(frame->number), frame->palette,
                            &capture->error)) {
      capture->failed = true;
      fprintf(stderr, "%s: %s; no further files are written\n", HEADLESS_PROGRAM,
              capture->error.c_str());
      return;
    }
    ++capture->inspect_files;
  }
  if (capture->dir.empty()) return;
  frame = with_overlay(capture, frame);
  snprintf(capture->path.data(), capture->path.size(), "%s/frame-%05" PRIu64 ".png",
           capture->dir.c_str(), capture->every_retrace ? candidate : capture->files);
  if (capture->files == 0 && capture->png_workers > 0 && capture->png_files.workers.empty())
    png_files_start(&capture->png_files, capture->png_workers);
  if (!png_files_add(&capture->png_files, capture->path.data(), frame, &capture->error)) {
    report_png_failure(capture);
    return;
  }
  ++capture->files;
}

void add_to_gif(Capture* capture, const ScanFrame* frame, bool same) {
  if (capture->gif && !capture->gif->failed && !same) frame = with_overlay(capture, frame);
  if (capture->gif && !capture->gif->failed && !gif_add_frame(capture->gif, frame, same))
    fprintf(stderr, "%s: %s; the GIF is not written\n", HEADLESS_PROGRAM,
            capture->gif->error.c_str());
}

void add_to_video(Capture* capture, const ScanFrame* frame, bool same) {
  if (!capture->video || capture->video->failed) return;
  bool ok = frame ? video_add_frame(capture->video, frame, same)
                  : video_repeat_frame(capture->video);
  if (!ok)
    fprintf(stderr, "%s: %s; the video is not written\n", HEADLESS_PROGRAM,
            capture->video->error.c_str());
}

// The retrace's picture for the GIF and the PNG files: its colour numbers suffice (both are
// written from them), unless the overlay is drawn over a copy of the whole frame.
const ScanFrame* numbers_frame(const Capture* capture) {
  return capture->overlay == OVERLAY_NONE ? machine_scan_out_numbers() : machine_scan_out();
}

const ScanFrame* given_frame(const void* frame) { return static_cast<const ScanFrame*>(frame); }
const ScanFrame* machine_frame(const void* capture) {
  return numbers_frame(static_cast<const Capture*>(capture));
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
    capture->png_workers = png_files_default_workers();
  }
  capture->compare = png_dir || compare;
  return true;
}

bool capture_inspect(Capture* capture, const char* inspect_dir, OverlayKind overlay,
                     std::string* error) {
  capture->overlay = overlay;
  if (!inspect_dir) return true;
  capture->inspect_dir = inspect_dir;
  while (capture->inspect_dir.size() > 1 && capture->inspect_dir.back() == '/')
    capture->inspect_dir.pop_back();
  if (!make_folder(capture->inspect_dir, error, "the folder for frame records")) return false;
  capture->inspect_path.resize(capture->inspect_dir.size() + 32);
  capture->compare = true;
  return true;
}

void capture_frame(Capture* capture, const ScanFrame* frame) {
  ++capture->retraces;
  capture->last_number = frame->number;
  if (!capture->compare) return;
  if (frame->width <= 0 || frame->height <= 0 || frame->width > SCAN_MAX_WIDTH ||
      frame->height > SCAN_MAX_HEIGHT)
    return;
  uint64_t graphics_retrace = capture->graphics_retraces;
  if (!frame->text_mode) {
    capture->last_graphics = std::chrono::steady_clock::now();
    if (capture->graphics_retraces++ == 0) capture->first_graphics = capture->last_graphics;
  }
  bool same = capture->have_previous && !capture->previous_is_page &&
              same_picture(frame, &capture->previous);
  add_to_gif(capture, frame, same);
  if (!frame->text_mode) add_to_video(capture, frame, same);
  if (!same) {
    size_t bytes = static_cast<size_t>(frame->width) * static_cast<size_t>(frame->height) * 4;
    capture->previous.width = frame->width;
    capture->previous.height = frame->height;
    capture->previous.text_mode = frame->text_mode;
    capture->previous.number = frame->number;
    memcpy(capture->previous.rgba, frame->rgba, bytes);
    capture->previous_is_page = false;
    capture->have_previous = true;
  }
  take_picture(capture, frame->text_mode, same, graphics_retrace, given_frame, frame);
}

void capture_retrace(Capture* capture, const RetraceView* view) {
  capture->last_retrace_ns = machine_now_ns();
  if (view->text_mode || !view->page || !view->colours) {
    if (!capture->compare) {
      ++capture->retraces;
      capture->last_number = view->number;
      return;
    }
    capture->gif_waiting = false;  // a picture not on show any more
    const ScanFrame* frame = machine_scan_out();
    if (frame) capture_frame(capture, frame);
    return;
  }
  ++capture->retraces;
  capture->last_number = view->number;
  if (!capture->compare) return;
  uint64_t graphics_retrace = capture->graphics_retraces;
  capture->last_graphics = std::chrono::steady_clock::now();
  if (capture->graphics_retraces++ == 0) capture->first_graphics = capture->last_graphics;
  int same_up_to = 0;
  bool same = capture->have_previous && capture->previous_is_page &&
              same_graphics(capture, view, &same_up_to);
  if (!same) {
    memcpy(capture->previous_page + same_up_to, view->page + same_up_to,
           static_cast<size_t>(SCAN_PAGE_PIXELS - same_up_to));
    memcpy(capture->previous_colours, view->colours, sizeof capture->previous_colours);
    capture->previous_is_page = true;
    capture->have_previous = true;
    // A repeated picture only lengthens the GIF's frame before: the writer needs no call. A
    // new one is scanned out for the GIF only when it must have it now (the video takes
    // every one).
    // (With an overlay every new picture is given at once: a later retrace may come after
    // the next frame's record.)
    const bool for_gif = capture->gif && (capture->overlay != OVERLAY_NONE ||
                                          gif_needs_picture(capture->gif, view->number));
    capture->gif_waiting = capture->gif && !for_gif;
    if (for_gif || capture->video) {
      const ScanFrame* frame = capture->video ? machine_scan_out() : numbers_frame(capture);
      if (frame && for_gif) add_to_gif(capture, frame, false);
      if (frame) add_to_video(capture, frame, false);
    }
  } else {
    // The picture the GIF was not given is still on show: now it may need it.
    if (capture->gif_waiting && gif_needs_picture(capture->gif, view->number)) {
      capture->gif_waiting = false;
      const ScanFrame* frame = numbers_frame(capture);
      if (frame) add_to_gif(capture, frame, false);
    }
    add_to_video(capture, nullptr, true);
  }
  take_picture(capture, false, same, graphics_retrace, machine_frame, capture);
}

void capture_finish(Capture* capture) {
  if (capture->dir.empty()) return;
  if (!png_files_finish(&capture->png_files, &capture->error)) report_png_failure(capture);
  capture->files = capture->png_files.written;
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
