// The window's F8 recording (video_recorder.h).
#include "host/window/video_recorder.h"

#include <cstdio>
#include <cstring>

#include "host/window/gif_recorder.h"  // free_recording_name
#include "host/common/recorded_picture.h"

namespace {

// Records pictures to a video file on a second thread, fed through a ring of slots.
// video_recorder_offer fills the slot at next_in and encode empties the one at next_out, with full
// telling whose turn a slot is. Retraces that bring no new picture are only counted, and repeat
// writes them out later. The lock guards the ring and the state but not the writer, which belongs
// to the encoder from start until stop has joined it.
void repeat(VideoRecorder* r, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i)
    if (!video_repeat_frame(&r->writer)) r->failed.store(true);
}

void encode(VideoRecorder* r) {
  std::unique_lock<std::mutex> hold(r->lock);
  for (;;) {
    r->wake.wait(hold, [r] { return r->full[r->next_out] || r->stopping; });
    // Full slots come before stopping, so pictures still queued at the stop are encoded before the
    // thread ends.
    if (!r->full[r->next_out]) {
      // Stopping: the last picture's retraces since it was handed over.
      uint64_t last = r->pending_repeats;
      r->pending_repeats = 0;
      hold.unlock();
      repeat(r, last);
      return;
    }
    // Used below without the lock: the sink leaves a slot alone while full is true, and full is
    // cleared only after encoding.
    ScanFrame* frame = &r->slots[r->next_out];
    uint64_t before = r->repeats_before[r->next_out];
    hold.unlock();
    // These repeat the picture before this one. Offers A A A B queue A with 0 and B with 2, giving
    // A, two repeats, then B.
    repeat(r, before);
    if (!video_add_frame(&r->writer, frame, false)) r->failed.store(true);
    hold.lock();
    r->full[r->next_out] = false;
    r->next_out = (r->next_out + 1) % VIDEO_RECORDER_SLOTS;
  }
}

}  // namespace

bool video_recorder_start(VideoRecorder* r, const std::string& folder, bool mkv, int scale,
                          std::string* error) {
  if (video_recorder_active(r)) return true;
  std::string path = free_recording_name(folder, mkv ? "mkv" : "mp4");
  if (path.empty()) {
    *error = "cannot write a recording in " + folder + ": every name is taken";
    return false;
  }
  if (video_open(&r->writer, path.c_str(), scale, 0, error) != VIDEO_OPENED) return false;
  std::lock_guard<std::mutex> hold(r->lock);
  for (bool& f : r->full) f = false;
  r->next_in = r->next_out = 0;
  r->pending_repeats = 0;
  r->have_last = false;
  r->dropped = 0;
  r->failed.store(false);
  r->stopping = false;
  r->recording = true;
  // The lock is still held, so the new thread waits at its first step until the state is complete.
  r->encoder = std::thread(encode, r);
  return true;
}

void video_recorder_offer(VideoRecorder* r, const ScanFrame* frame) {
  if (frame->text_mode) return;  // the video holds the graphics retraces only
  std::lock_guard<std::mutex> hold(r->lock);
  if (!r->recording || r->stopping) return;
  bool handed_over_before = r->have_last;
  if (r->have_last && recorded_picture_same(frame, &r->last)) {
    ++r->pending_repeats;
    return;
  }
  // The last picture is left unchanged here, so if the same new picture is offered next retrace it
  // still counts as new and gets another try.
  if (r->full[r->next_in]) {
    // The encoder is behind: the picture before lasts a retrace longer.
    ++r->dropped;
    if (handed_over_before) ++r->pending_repeats;
    return;
  }
  recorded_picture_copy(&r->last, frame);
  r->have_last = true;
  recorded_picture_copy(&r->slots[r->next_in], frame);
  r->repeats_before[r->next_in] = r->pending_repeats;
  r->pending_repeats = 0;
  r->full[r->next_in] = true;
  r->next_in = (r->next_in + 1) % VIDEO_RECORDER_SLOTS;
  r->wake.notify_all();
}

bool video_recorder_active(VideoRecorder* r) {
  std::lock_guard<std::mutex> hold(r->lock);
  return r->recording;
}

bool video_recorder_stop(VideoRecorder* r, std::string* message) {
  message->clear();
  {
    std::lock_guard<std::mutex> hold(r->lock);
    if (!r->recording) return false;
    r->stopping = true;
    r->wake.notify_all();
  }
  // Joined with the lock released, since the encoder needs it to drain the slots; closing the
  // writer has to wait for its last frame.
  r->encoder.join();
  std::string error;
  bool ok = video_close(&r->writer, &error);
  {
    std::lock_guard<std::mutex> hold(r->lock);
    r->recording = false;
  }
  if (!ok) {
    *message = "video recording stopped: " + error;
    return false;
  }
  char text[96];
  // Each frame lasts one retrace, so the length is frames times dots a frame over the dot clock.
  snprintf(text, sizeof text, " (%llu frames, %.2f s)", (unsigned long long)r->writer.frames,
           (double)r->writer.frames * DISPLAY_FRAME_DOTS / DISPLAY_DOT_CLOCK_HZ);
  *message = "video recording saved: " + r->writer.path + text;
  return true;
}
