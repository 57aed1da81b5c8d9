// PNG files written behind the run: the capture hands each picture over in file order and goes
// on; worker threads compress several at once and put each under its name in that order, so
// that, as when they are written one by one, a file that fails leaves no later file behind.
// With no worker (one core to run on, or POLYDEMO_OUTPUT_THREADS=0) each file is written at
// once on the calling thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "machine/machine.h"

struct PngFiles {
  std::vector<std::thread> workers;
  // The pictures handed over and not yet published, in a ring: picture k in slot
  // k % slot_count, with its file's name.
  ScanFrame* slots = nullptr;
  std::vector<std::string> paths;
  uint64_t slot_count = 0;
  std::mutex mutex;
  std::condition_variable work_ready;   // a picture handed over, or stopping
  std::condition_variable turn_passed;  // done moved on
  std::condition_variable slot_free;    // done moved on, for the hand-over
  uint64_t queued = 0;     // pictures handed over
  uint64_t taken = 0;      // of them, taken by a worker
  uint64_t done = 0;       // of them, published or left out, in order: whose turn it is
  uint64_t written = 0;    // files published
  bool failed = false;     // a file failed; later ones are not published
  bool reported = false;   // the failure has been given to the caller
  bool stopping = false;
  std::string error;       // the first failure
};

// The workers the PNG files get: POLYDEMO_OUTPUT_THREADS when it is set (output_threads.h),
// else as many as the cores this process may run on, at most 3, and none on one core.
int png_files_default_workers();

// Starts workers (0: each file written at once by png_files_add). Allocates the ring once.
void png_files_start(PngFiles* files, int workers);
// Hands a picture over as the file at path (copied: the frame may change at once after). True
// while no file has failed; false once one has, with *error the failure, given once (later
// calls return false with *error untouched). Waits while every slot is taken.
bool png_files_add(PngFiles* files, const char* path, const ScanFrame* frame,
                   std::string* error);
// Waits until every picture handed over is published (or left out after a failure) and stops
// the workers. False with *error when a failure has not been given yet.
bool png_files_finish(PngFiles* files, std::string* error);
