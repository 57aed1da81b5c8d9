// The window's F7 recording: every retrace's picture into polydemo-NNNN.gif in the shot
// folder, encoded on a thread of its own so that neither the program nor the machine's clock
// ever waits for it. The frame sink hands pictures over through a few preallocated slots; when
// all are taken the picture is dropped, and the one before simply lasts longer (delays come
// from retrace numbers, so the GIF's time stays right). The writer compresses frames on workers
// of its own beside that thread (gif_workers_default: POLYDEMO_OUTPUT_THREADS, or the spare
// cores up to three).
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "host/common/gif_writer.h"
#include "machine/machine.h"

const int GIF_RECORDER_SLOTS = 6;

struct GifRecorder {
  std::mutex lock;  // guards the slot states, recording, last_number and the writer's close
  std::condition_variable wake;
  ScanFrame slots[GIF_RECORDER_SLOTS];  // header, colour numbers and palette only
  bool full[GIF_RECORDER_SLOTS] = {};
  int next_in = 0, next_out = 0;
  bool recording = false, stopping = false;
  std::atomic<bool> failed{false};
  ScanFrame last;  // the last picture offered, to merge equal ones
  bool have_last = false;
  uint64_t last_number = 0;
  uint64_t dropped = 0;
  GifWriter writer;
  std::thread encoder;
};

// Window thread: starts a recording into the first free polydemo-NNNN.gif of folder. False
// with *error when no file could be made.
bool gif_recorder_start(GifRecorder* recorder, const std::string& folder,
                        const GifSettings* settings, std::string* error);
// The first FOLDER/polydemo-NNNN.EXTENSION that does not exist, or "" when all are taken.
std::string free_recording_name(const std::string& folder, const char* extension);
// Frame sink's thread: offers one retrace's picture (nothing when not recording).
void gif_recorder_offer(GifRecorder* recorder, const ScanFrame* frame);
// Window thread: ends the recording, waits for the encoder and closes the file. True with
// *message saying what was written, or false with *message saying why it failed (the file is
// then removed). Nothing to do (false, empty message) when not recording.
bool gif_recorder_stop(GifRecorder* recorder, std::string* message);
bool gif_recorder_active(GifRecorder* recorder);
