// The headless host's picture capture: the frame sink's side of a run. It counts retraces, tells
// a new picture from a repeated one, writes the new ones as numbered PNG files and keeps the
// figures that --stats prints.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/machine.h"

struct Capture {
  bool compare = false;  // compare pictures at all (--png or --stats)
  std::string dir;       // where PNG files go; empty for none
  std::vector<char> path;  // room for DIR/frame-NNNNN.png, sized once
  int64_t every = 1;
  uint64_t retraces = 0;
  uint64_t graphics_retraces = 0;
  uint64_t changes = 0;       // retraces whose picture differs from the retrace before
  uint64_t frames_shown = 0;  // those of them in graphics mode
  uint64_t files = 0;
  bool have_previous = false;
  bool failed = false;  // a PNG file could not be written; no further files are
  std::string error;
  // Wall time at the first and the last graphics-mode retrace.
  std::chrono::steady_clock::time_point first_graphics, last_graphics;
  // The picture of the retrace before, kept here so that comparing allocates nothing.
  ScanFrame previous;
};

// Makes ready to capture: PNG files into png_dir (nullptr for none; the folder and its missing
// parents are created), every every-th new picture, pictures compared when compare is set
// (implied by png_dir). False with *error when the folder cannot be made.
bool capture_start(Capture* capture, const char* png_dir, int64_t every, bool compare,
                   std::string* error);

// Takes one retrace's scan-out.
void capture_frame(Capture* capture, const ScanFrame* frame);

// The wall time per frame in microseconds: from the first graphics-mode retrace to the last,
// over the retraces between; 0 with fewer than two.
double capture_frame_us(const Capture* capture);
