// The frame hand-over between the clock thread and the window's thread (see frame_mailbox.h).
#include "host/window/frame_mailbox.h"

#include <cstring>
#include <utility>

namespace {

// Copies the header and only the pixels in use (a graphics frame fills half the buffer).
void copy_frame(ScanFrame* to, const ScanFrame* from) {
  int w = from->width, h = from->height;
  if (w < 0 || w > SCAN_MAX_WIDTH) w = 0;
  if (h < 0 || h > SCAN_MAX_HEIGHT) h = 0;
  to->width = w;
  to->height = h;
  to->text_mode = from->text_mode;
  to->number = from->number;
  memcpy(to->rgba, from->rgba, (size_t)w * (size_t)h * 4);
  // The colour numbers and palette too, so that a screenshot's raw picture is a palette PNG.
  memcpy(to->index, from->index, (size_t)w * (size_t)h);
  int colours = from->palette_size > 0 && from->palette_size <= 256 ? from->palette_size : 0;
  to->palette_size = colours;
  memcpy(to->palette, from->palette, sizeof(uint32_t) * (size_t)colours);
}

}  // namespace

bool mailbox_post(FrameMailbox* box, const ScanFrame* frame) {
  copy_frame(&box->frames[box->filling], frame);
  std::lock_guard<std::mutex> hold(box->lock);
  std::swap(box->filling, box->ready);
  bool was_fresh = box->fresh;
  box->fresh = true;
  return !was_fresh;
}

const ScanFrame* mailbox_take(FrameMailbox* box) {
  std::lock_guard<std::mutex> hold(box->lock);
  if (!box->fresh) return nullptr;
  std::swap(box->ready, box->showing);
  box->fresh = false;
  box->shown_any = true;
  return &box->frames[box->showing];
}

const ScanFrame* mailbox_current(const FrameMailbox* box) {
  return box->shown_any ? &box->frames[box->showing] : nullptr;
}
