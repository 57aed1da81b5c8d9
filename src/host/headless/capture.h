// The headless host's picture capture: the frame sink's side of a run. It counts retraces, tells
// a new picture from a repeated one, writes the new ones as numbered PNG files and keeps the
// figures that --stats prints.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "host/common/gif_writer.h"
#include "host/common/video_writer.h"
#include "host/common/inspect_overlay.h"
#include "host/headless/png_files.h"
#include "inspect/inspect.h"
#include "machine/machine.h"

struct Capture {
  bool compare = false;  // compare pictures at all (--png or --stats)
  std::string dir;       // where PNG files go; empty for none
  std::vector<char> path;  // room for DIR/frame-NNNNN.png, sized once
  int64_t every = 1;
  bool every_retrace = false;  // a PNG file at every graphics-mode retrace, changed or not
  GifWriter* gif = nullptr;    // every retrace's picture also goes here when set
  // A new graphics picture the GIF was not given yet (gif_needs_picture): it is given at a
  // later retrace that still shows it, if the GIF needs it then.
  bool gif_waiting = false;
  VideoWriter* video = nullptr;  // and every graphics-mode retrace's here
  uint64_t last_number = 0;    // retrace number of the last frame taken
  int64_t last_retrace_ns = 0;  // machine time of its start
  uint64_t retraces = 0;
  uint64_t graphics_retraces = 0;
  uint64_t changes = 0;       // retraces whose picture differs from the retrace before
  uint64_t frames_shown = 0;  // those of them in graphics mode
  uint64_t files = 0;      // PNG files handed over; after capture_finish, those written
  PngFiles png_files;      // written behind the run
  int png_workers = 0;     // started with the first file
  bool have_previous = false;
  bool failed = false;  // a PNG file could not be written; no further files are
  std::string error;
  // The inspector (--inspect, --overlay): a JSON record for each picture taken, beside or
  // instead of its PNG file, numbered the same; the overlay drawn into PNG files and the GIF.
  std::string inspect_dir;
  std::vector<char> inspect_path;
  uint64_t inspect_files = 0;
  OverlayKind overlay = OVERLAY_NONE;
  InspectFrame record;   // the last finished frame's record, copied out at each picture
  ScanFrame overlaid;    // the picture with the overlay drawn over it
  // Wall time at the first and the last graphics-mode retrace.
  std::chrono::steady_clock::time_point first_graphics, last_graphics;
  // The picture of the retrace before, kept here so that comparing allocates nothing: as RGBA
  // after a text-mode retrace, as the latched page's indices and the palette's colours after a
  // graphics-mode one (previous_is_page).
  ScanFrame previous;
  bool previous_is_page = false;
  uint8_t previous_page[SCAN_PAGE_PIXELS];
  uint32_t previous_colours[256];
};

// Makes ready to capture: PNG files into png_dir (nullptr for none; the folder and its missing
// parents are created), every every-th new picture, pictures compared when compare is set
// (implied by png_dir). False with *error when the folder cannot be made.
bool capture_start(Capture* capture, const char* png_dir, int64_t every, bool compare,
                   std::string* error);

// Also writes the frame inspector's record of each picture taken into inspect_dir (created
// like png_dir); false with *error when the folder cannot be made.
bool capture_inspect(Capture* capture, const char* inspect_dir, OverlayKind overlay,
                     std::string* error);

// Takes one retrace's scan-out. With every_retrace set, files are numbered by graphics-mode
// retrace (file N shows retrace N of graphics mode, N / 70.09 s after the first).
void capture_frame(Capture* capture, const ScanFrame* frame);
// Takes one retrace as a retrace sink sees it: a graphics-mode picture is compared as page
// and palette, and scanned out (machine_scan_out) only when a PNG file or the GIF needs it; a
// text-mode one is scanned out and taken by capture_frame.
void capture_retrace(Capture* capture, const RetraceView* view);

// Waits for the PNG files handed over to be written: files is then the number written, and a
// failure not reported yet is reported (failed set).
void capture_finish(Capture* capture);

// The wall time per frame in microseconds: from the first graphics-mode retrace to the last,
// over the retraces between; 0 with fewer than two.
double capture_frame_us(const Capture* capture);
