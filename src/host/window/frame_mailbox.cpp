// The frame hand-over between the clock thread and the window's thread (see frame_mailbox.h).
#include "host/window/frame_mailbox.h"

#include <cstring>
#include <utility>

namespace {

// Passes pictures from a producer to a consumer by exchanging the indices of three frames. A post
// compares the frame with the last one posted, copies it into the filling slot without the lock,
// then swaps that slot with the ready one under the lock. A take swaps ready with showing, so the
// consumer reads the pixels in place.
void frame_size(const ScanFrame* frame, int* w, int* h) {
  *w = frame->width;
  *h = frame->height;
  if (*w < 0 || *w > SCAN_MAX_WIDTH) *w = 0;
  if (*h < 0 || *h > SCAN_MAX_HEIGHT) *h = 0;
}

// Copies the header and only the pixels in use (a graphics frame fills half the buffer).
void copy_frame(ScanFrame* to, const ScanFrame* from) {
  int w, h;
  frame_size(from, &w, &h);
  to->width = w;
  to->height = h;
  to->text_mode = from->text_mode;
  to->number = from->number;
  memcpy(to->rgba, from->rgba, (size_t)w * (size_t)h * 4);
  // The colour numbers and palette too, so that a screenshot's raw picture is a palette PNG.
  memcpy(to->index, from->index, (size_t)w * (size_t)h);
  // A size outside 1 to 256 becomes 0, which copies no colours: 256 is kept, 257 is not.
  int colours = from->palette_size > 0 && from->palette_size <= 256 ? from->palette_size : 0;
  to->palette_size = colours;
  memcpy(to->palette, from->palette, sizeof(uint32_t) * (size_t)colours);
}

// The retrace number, colour numbers and palette are left out: a change in those alone posts
// nothing.
bool same_picture(const ScanFrame* kept, const ScanFrame* frame) {
  int w, h;
  frame_size(frame, &w, &h);
  return kept->width == w && kept->height == h && kept->text_mode == frame->text_mode &&
         memcmp(kept->rgba, frame->rgba, (size_t)w * (size_t)h * 4) == 0;
}

// A plain load and store is enough because each counter has one writing thread: the consumer for
// taken, the producer for the others. A second writer could lose counts.
void count(std::atomic<uint64_t>* counter, uint64_t n = 1) {
  counter->store(counter->load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

}  // namespace

bool mailbox_post(FrameMailbox* box, const ScanFrame* frame) {
  count(&box->offered);
  // With 7 seen last, number 10 adds 10 - 7 - 1 = 2 skipped retraces.
  if (box->offered_any && frame->number > box->last_number + 1)
    count(&box->skipped, frame->number - box->last_number - 1);
  box->offered_any = true;
  box->last_number = frame->number;
  box->newest_number.store(frame->number, std::memory_order_relaxed);
  if (box->last_posted >= 0 && same_picture(&box->frames[box->last_posted], frame)) {
    count(&box->unchanged);
    return false;
  }
  copy_frame(&box->frames[box->filling], frame);
  std::lock_guard<std::mutex> hold(box->lock);
  std::swap(box->filling, box->ready);
  // This index stays right after a take, which can move the frame to showing but not to filling,
  // so the next post may compare with it unlocked.
  box->last_posted = box->ready;
  bool was_fresh = box->fresh;
  if (was_fresh) count(&box->replaced);
  box->fresh = true;
  return !was_fresh;
}

const ScanFrame* mailbox_take(FrameMailbox* box) {
  std::lock_guard<std::mutex> hold(box->lock);
  if (!box->fresh) return nullptr;
  // The frame shown until now becomes the ready slot, and the next post swaps it into filling for
  // reuse.
  std::swap(box->ready, box->showing);
  box->fresh = false;
  box->shown_any = true;
  count(&box->taken);
  return &box->frames[box->showing];
}

const ScanFrame* mailbox_current(const FrameMailbox* box) {
  return box->shown_any ? &box->frames[box->showing] : nullptr;
}

uint64_t mailbox_newest_number(const FrameMailbox* box) {
  return box->newest_number.load(std::memory_order_relaxed);
}

MailboxCounts mailbox_counts(const FrameMailbox* box) {
  MailboxCounts c;
  c.offered = box->offered.load(std::memory_order_relaxed);
  c.unchanged = box->unchanged.load(std::memory_order_relaxed);
  c.taken = box->taken.load(std::memory_order_relaxed);
  c.replaced = box->replaced.load(std::memory_order_relaxed);
  c.skipped = box->skipped.load(std::memory_order_relaxed);
  return c;
}

std::string mailbox_report(const MailboxCounts* c) {
  const uint64_t missed = c->replaced + c->skipped;
  // 100 offered, 5 skipped and 3 replaced read as 105 retraces with 8 missed.
  return std::to_string(c->offered + c->skipped) + " retraces: " + std::to_string(c->taken) +
         " pictures shown, " + std::to_string(c->unchanged) + " with nothing new, " +
         (missed == 0 ? std::string("none") : std::to_string(missed)) +
         " missed by the window (" + std::to_string(c->replaced) +
         " replaced before it took them, " + std::to_string(c->skipped) +
         " skipped by a late clock)";
}
