// PNG files written behind the run (png_files.h).
#include "host/headless/png_files.h"

#include <cstdlib>

#include "host/common/output_threads.h"
#include "host/common/png_writer.h"
#include "host/common/recorded_picture.h"

namespace {

const int MOST_WORKERS = 3;
// Pictures that may wait for a worker: enough that the run rarely waits for one, and a bound
// on memory (a slot is a whole scan-out frame, mostly untouched: only its colour numbers are
// copied).
const int SLOTS_A_WORKER = 3;

// A worker: takes the next picture, makes and prepares its file, and when its turn comes
// publishes it, or leaves it out when a file before it failed.
void work(PngFiles* files) {
  std::unique_lock<std::mutex> lock(files->mutex);
  for (;;) {
    files->work_ready.wait(lock,
                           [files] { return files->stopping || files->taken < files->queued; });
    if (files->taken == files->queued) return;  // stopping, nothing left
    const uint64_t turn = files->taken++;
    const bool skip = files->failed;
    lock.unlock();
    const uint64_t slot = turn % files->slot_count;
    PreparedOutput prepared;
    std::string error;
    bool ok = skip || png_prepare_scan_frame(files->paths[slot].c_str(), &files->slots[slot],
                                             &prepared, &error);
    lock.lock();
    files->turn_passed.wait(lock, [files, turn] { return files->done == turn; });
    const bool publish = ok && !skip && !files->failed;
    lock.unlock();
    if (publish) {
      ok = output_publish(&prepared, &error);
    } else {
      output_abandon(&prepared);
    }
    lock.lock();
    if (publish && ok) ++files->written;
    if (!ok && !files->failed) {
      files->failed = true;
      files->error = error;
    }
    ++files->done;
    files->turn_passed.notify_all();
    files->slot_free.notify_one();
  }
}

}  // namespace

int png_files_default_workers() {
  const int asked = output_threads_asked();
  if (asked >= 0) return asked;
  // On one core the workers would only take turns with the run; on two, two workers keep
  // both busy (the run itself needs little beside them).
  const int cores = output_cores();
  if (cores <= 1) return 0;
  return cores > MOST_WORKERS ? MOST_WORKERS : cores;
}

void png_files_start(PngFiles* files, int workers) {
  if (workers <= 0) return;
  files->slot_count = static_cast<uint64_t>(workers) * SLOTS_A_WORKER;
  files->slots = new ScanFrame[files->slot_count];
  files->paths.resize(files->slot_count);
  for (int i = 0; i < workers; ++i) files->workers.emplace_back(work, files);
}

bool png_files_add(PngFiles* files, const char* path, const ScanFrame* frame,
                   std::string* error) {
  if (files->workers.empty()) {
    if (files->failed) return false;
    if (png_write_scan_frame(path, frame, &files->error)) {
      ++files->written;
      return true;
    }
    files->failed = files->reported = true;
    *error = files->error;
    return false;
  }
  std::unique_lock<std::mutex> lock(files->mutex);
  files->slot_free.wait(lock, [files] {
    return files->failed || files->queued - files->done < files->slot_count;
  });
  if (files->failed) {
    if (files->reported) return false;
    files->reported = true;
    *error = files->error;
    return false;
  }
  const uint64_t slot = files->queued % files->slot_count;
  lock.unlock();
  // The slot is free: published past, and no worker takes it before it is counted.
  // What a PNG file is made from: the colour numbers and the palette, or the colours of a
  // frame without a palette.
  recorded_picture_copy(&files->slots[slot], frame,
                        frame->palette_size <= 0 || frame->palette_size > 256);
  files->paths[slot].assign(path);
  lock.lock();
  ++files->queued;
  files->work_ready.notify_one();
  return true;
}

bool png_files_finish(PngFiles* files, std::string* error) {
  if (!files->workers.empty()) {
    {
      std::lock_guard<std::mutex> lock(files->mutex);
      files->stopping = true;
      files->work_ready.notify_all();
    }
    for (std::thread& worker : files->workers) worker.join();
    files->workers.clear();
    delete[] files->slots;
    files->slots = nullptr;
  }
  if (!files->failed || files->reported) return true;
  files->reported = true;
  *error = files->error;
  return false;
}
