// The window's F7 recording (gif_recorder.h).
#include "host/window/gif_recorder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/common/recorded_picture.h"

namespace {

// Queues pictures in a ring of slots that an encoder thread drains into the GIF writer. An offer
// passes over a picture equal to the last, fills the slot at next_in and wakes the encoder, which
// empties the slots in order at next_out. A slot stays marked full while it is encoded without the
// lock, so no offer overwrites it. A stop refuses further offers, lets the encoder empty the ring,
// joins it and then closes the file.
void encode(GifRecorder* r) {
  std::unique_lock<std::mutex> hold(r->lock);
  for (;;) {
    r->wake.wait(hold, [r] { return r->full[r->next_out] || r->stopping; });
    if (!r->full[r->next_out]) return;  // stopping, and nothing left
    ScanFrame* frame = &r->slots[r->next_out];
    hold.unlock();
    bool ok = gif_add_frame(&r->writer, frame, false);
    hold.lock();
    r->full[r->next_out] = false;
    r->next_out = (r->next_out + 1) % GIF_RECORDER_SLOTS;
    if (!ok) r->failed.store(true);
  }
}

}  // namespace

std::string free_recording_name(const std::string& folder, const char* extension) {
  for (int n = 1; n < 10000; ++n) {
    char name[40];
    snprintf(name, sizeof name, "/polydemo-%04d.%s", n, extension);
    // ENOENT alone counts as free: a name that cannot be examined for another reason is passed
    // over.
    if (access((folder + name).c_str(), F_OK) != 0 && errno == ENOENT) return folder + name;
  }
  return "";
}

bool gif_recorder_start(GifRecorder* r, const std::string& folder, const GifSettings* settings,
                        std::string* error) {
  if (gif_recorder_active(r)) return true;
  // The name is only taken when the recording is complete (the writer renames its temporary
  // file into place), so nothing but a whole GIF is ever under it.
  std::string path = free_recording_name(folder, "gif");
  if (path.empty()) {
    *error = "cannot write a recording in " + folder + ": every name is taken";
    return false;
  }
  // The frames' LZW on workers beside the encoder thread, as the headless host does.
  GifSettings with_workers = *settings;
  with_workers.workers = gif_workers_default();
  if (!gif_open(&r->writer, path.c_str(), &with_workers, error)) return false;
  // Held until the thread is stored: the encoder's first step is to take this lock, so it starts
  // on fully reset slots.
  std::lock_guard<std::mutex> hold(r->lock);
  for (bool& f : r->full) f = false;
  r->next_in = r->next_out = 0;
  r->have_last = false;
  r->dropped = 0;
  r->failed.store(false);
  r->stopping = false;
  r->recording = true;
  r->encoder = std::thread(encode, r);
  return true;
}

void gif_recorder_offer(GifRecorder* r, const ScanFrame* frame) {
  std::lock_guard<std::mutex> hold(r->lock);
  if (!r->recording || r->stopping) return;
  // Updated before the equality test, so that a still picture at the end lasts up to the last
  // retrace offered.
  r->last_number = frame->number;
  if (r->have_last && recorded_picture_same(frame, &r->last)) return;
  recorded_picture_copy(&r->last, frame);
  r->have_last = true;
  if (r->full[r->next_in]) {
    ++r->dropped;  // the encoder is behind: the picture before lasts longer
    // Forgetting the dropped picture lets the next retrace offer it again even if unchanged;
    // otherwise a still picture would be missing until it changed.
    r->have_last = false;
    return;
  }
  recorded_picture_copy(&r->slots[r->next_in], frame);
  r->full[r->next_in] = true;
  r->next_in = (r->next_in + 1) % GIF_RECORDER_SLOTS;
  r->wake.notify_all();
}

bool gif_recorder_active(GifRecorder* r) {
  std::lock_guard<std::mutex> hold(r->lock);
  return r->recording;
}

bool gif_recorder_stop(GifRecorder* r, std::string* message) {
  message->clear();
  int64_t end;
  {
    std::lock_guard<std::mutex> hold(r->lock);
    if (!r->recording) return false;
    r->stopping = true;
    end = gif_dots_after(r->last_number + 1, 0);
    r->wake.notify_all();
  }
  // Joined without the lock, which the encoder needs to finish its slots. As recording is still
  // true, gif_recorder_active says so until the file is closed.
  r->encoder.join();
  std::string error;
  bool ok = gif_close(&r->writer, end, &error);
  {
    std::lock_guard<std::mutex> hold(r->lock);
    r->recording = false;
  }
  if (!ok) {
    *message = "recording stopped: " + error;
    return false;
  }
  char text[64];
  snprintf(text, sizeof text, " (%llu frames, %.2f s)",
           (unsigned long long)r->writer.frames_written, r->writer.total_cs / 100.0);
  *message = "recording saved: " + r->writer.path + text;
  return true;
}
