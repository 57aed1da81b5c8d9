// The window's F8 recording: every graphics-mode retrace into polydemo-NNNN.mp4 (or .mkv) in
// the shot folder, encoded on a thread of its own as F7's GIF is, so that neither the program
// nor the machine's clock waits for it. The frame sink hands new pictures over through a few
// preallocated slots; a retrace whose picture is unchanged, or comes while every slot is taken,
// repeats the picture before, so the video keeps one frame a retrace and its time stays right.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "host/common/video_writer.h"
#include "machine/machine.h"

const int VIDEO_RECORDER_SLOTS = 6;

struct VideoRecorder {
  std::mutex lock;  // guards the slots, their counts and the recording's state
  std::condition_variable wake;
  ScanFrame slots[VIDEO_RECORDER_SLOTS];  // header, colour numbers and palette only
  bool full[VIDEO_RECORDER_SLOTS] = {};
  uint64_t repeats_before[VIDEO_RECORDER_SLOTS] = {};  // retraces of the picture before it
  int next_in = 0, next_out = 0;
  uint64_t pending_repeats = 0;  // retraces of the last picture handed over, since
  bool recording = false, stopping = false;
  std::atomic<bool> failed{false};
  ScanFrame last;  // the last picture offered, to tell a repeated one
  bool have_last = false;
  uint64_t dropped = 0;
  VideoWriter writer;
  std::thread encoder;
};

// Window thread: starts a recording into the first free polydemo-NNNN.mp4 (mkv) of folder at
// scale (0: the format's default). False with *error when it could not start.
bool video_recorder_start(VideoRecorder* recorder, const std::string& folder, bool mkv,
                          int scale, std::string* error);
// Frame sink's thread: offers one retrace's picture (nothing when not recording).
void video_recorder_offer(VideoRecorder* recorder, const ScanFrame* frame);
// Window thread: ends the recording, waits for the encoder and completes the file. True with
// *message saying what was written, or false with *message saying why it failed (nothing is
// then left). Nothing to do (false, empty message) when not recording.
bool video_recorder_stop(VideoRecorder* recorder, std::string* message);
bool video_recorder_active(VideoRecorder* recorder);
