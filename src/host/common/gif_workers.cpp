// Threads that compress a GIF's frames beside the writer (gif_workers.h).
#include "host/common/gif_workers.h"

#include <cstdint>

#include "host/common/gif_lzw.h"

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define GIF_WORKER_THREADS 0
#else
#define GIF_WORKER_THREADS 1
#endif

#if GIF_WORKER_THREADS
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/common/output_threads.h"

struct GifWorkers {
  std::mutex lock;  // guards everything below but the threads and their tables
  std::condition_variable work, finished;
  std::vector<GifJob*> queue;  // a ring of capacity jobs
  // Both only grow, and modulo the ring's size they give a slot: with 8 slots, job number 8 uses
  // slot 0 again. Equal counts mean nothing is waiting.
  uint64_t submitted = 0, taken = 0;
  bool stopping = false;
  std::vector<std::thread> threads;
  std::vector<std::unique_ptr<GifLzw>> tables;  // one a thread
};

namespace {

void work(GifWorkers* w, GifLzw* lzw) {
  std::unique_lock<std::mutex> hold(w->lock);
  for (;;) {
    // Stopping is tested before the queue, so jobs not yet taken are dropped.
    w->work.wait(hold, [w] { return w->stopping || w->taken < w->submitted; });
    if (w->stopping) return;
    GifJob* job = w->queue[w->taken++ % w->queue.size()];
    // The lock is not held while the job runs; otherwise the workers would run one at a time and
    // the writer would block on submitting.
    hold.unlock();
    job->run(job->context, lzw);
    hold.lock();
    // Set under the lock, so whoever reads done as true under it also sees everything the job
    // wrote.
    job->done = true;
    // Wakes all waiters, since each may be waiting for a different job.
    w->finished.notify_all();
  }
}

}  // namespace

GifWorkers* gif_workers_start(int count, int capacity) {
  if (count <= 0 || capacity <= 0) return nullptr;
  GifWorkers* w = new GifWorkers;
  w->queue.assign(static_cast<size_t>(capacity), nullptr);
  for (int i = 0; i < count; ++i) {
    w->tables.emplace_back(new GifLzw);
    gif_lzw_init(w->tables.back().get());
  }
  try {
    // The tables are all made before the first thread starts, so the vector holding them no longer
    // changes while workers run.
    for (int i = 0; i < count; ++i) w->threads.emplace_back(work, w, w->tables[i].get());
  } catch (...) {
    // Fewer threads than asked for: the ones started do the work.
  }
  if (w->threads.empty()) {
    delete w;
    return nullptr;
  }
  return w;
}

int gif_workers_count(const GifWorkers* w) {
  return w ? static_cast<int>(w->threads.size()) : 0;
}

// A full ring is not detected: the caller must keep to the capacity, or a job not yet taken is
// overwritten. done is cleared before the job is queued, so a reused job does not look finished.
void gif_workers_submit(GifWorkers* w, GifJob* job) {
  std::lock_guard<std::mutex> hold(w->lock);
  job->done = false;
  w->queue[w->submitted++ % w->queue.size()] = job;
  w->work.notify_one();
}

bool gif_workers_done(GifWorkers* w, const GifJob* job) {
  std::lock_guard<std::mutex> hold(w->lock);
  return job->done;
}

void gif_workers_wait(GifWorkers* w, const GifJob* job) {
  std::unique_lock<std::mutex> hold(w->lock);
  w->finished.wait(hold, [job] { return job->done; });
}

void gif_workers_stop(GifWorkers* w) {
  if (!w) return;
  {
    std::lock_guard<std::mutex> hold(w->lock);
    // Set under the lock so that a worker about to sleep cannot miss the wake-up. The joins must
    // come before the delete, as workers use w until they return.
    w->stopping = true;
  }
  w->work.notify_all();
  for (std::thread& t : w->threads) t.join();
  delete w;
}

int gif_workers_default() {
  const int asked = output_threads_asked();
  if (asked >= 0) return asked;
  // With 8 cores, 7 are spare and the cap gives 3; with 1 core the result is 0, for which
  // gif_workers_start gives nullptr.
  const int spare = output_cores() - 1;
  return spare > GIF_WORKERS_DEFAULT_MAX ? GIF_WORKERS_DEFAULT_MAX : spare;
}

#else  // no threads: the writer compresses every frame itself

// gif_workers_start never gives workers here, so the writer never submits a job.
struct GifWorkers {};

GifWorkers* gif_workers_start(int, int) { return nullptr; }
int gif_workers_count(const GifWorkers*) { return 0; }
void gif_workers_submit(GifWorkers*, GifJob* job) { job->done = true; }
bool gif_workers_done(GifWorkers*, const GifJob*) { return true; }
void gif_workers_wait(GifWorkers*, const GifJob*) {}
void gif_workers_stop(GifWorkers*) {}
int gif_workers_default() { return 0; }

#endif
