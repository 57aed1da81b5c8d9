// Threads that make a GIF's frames beside the writer. Each frame's image data is an LZW stream
// of its own, made from a copy of its rectangle, so several frames can be made at once; the
// writer (gif_writer.cpp) hands them over in order, waits for each in that order and writes it
// out, so the file is the same byte for byte whether frames are made here or by the writer
// itself. Every buffer is the writer's, made when the GIF is opened: handing a frame over
// allocates nothing.
//
// A build without threads (the page's, compiled by em++ without them) has no workers:
// gif_workers_start gives nullptr and the writer compresses every frame itself.
#pragma once


// The most workers a writer starts by default (POLYDEMO_OUTPUT_THREADS may ask for more:
// output_threads.h).
const int GIF_WORKERS_DEFAULT_MAX = 3;

struct GifLzw;

// One frame's making: run(context, tables) on a worker, with the worker's own LZW tables
// (gif_lzw.h; empty between encodings). done is the workers' to set, read through
// gif_workers_done.
struct GifJob {
  void (*run)(void* context, GifLzw* lzw) = nullptr;
  void* context = nullptr;
  bool done = false;
};

struct GifWorkers;

// Starts count threads (each with its own LZW tables) taking up to capacity jobs at a time;
// nullptr when count is 0 or no thread could be started.
GifWorkers* gif_workers_start(int count, int capacity);
// The threads started.
int gif_workers_count(const GifWorkers* workers);
// Queues a job (at most capacity of them unfinished); its fields stay untouched until done.
void gif_workers_submit(GifWorkers* workers, GifJob* job);
// Whether a submitted job is done, without waiting; and waiting until it is.
bool gif_workers_done(GifWorkers* workers, const GifJob* job);
void gif_workers_wait(GifWorkers* workers, const GifJob* job);
// Stops the threads once the jobs being compressed are done (queued ones are dropped) and
// frees everything; nullptr is taken.
void gif_workers_stop(GifWorkers* workers);

// How many workers a host's GIF gets: POLYDEMO_OUTPUT_THREADS when set (output_threads.h; 0
// compresses every frame on the writer's own thread), else one fewer than the cores this
// process may run on (the run's own thread has the rest of each frame's making), at most
// GIF_WORKERS_DEFAULT_MAX (none on one core). 0 without threads.
int gif_workers_default();
