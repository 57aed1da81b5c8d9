// Animated GIF output for every host (the window's F7, the headless --gif, the page): scan-out
// frames written colour for colour, with an LZW encoder of our own (gif_lzw.h). Every frame's
// colour table is the palette it was scanned out with; nothing is dithered or quantised.
//
// Time. A GIF frame starts at a tick of the GIF's clock: fps ticks a second (GIF_FPS_DEFAULT,
// at most GIF_FPS_MAX_SAMPLED, so that every delay is at least 2 hundredths, which players
// honour; they raise shorter ones to 10), or every retrace with GIF_FPS_RETRACES (delays of 1
// and 2 hundredths: exact, but players slow it down). A frame shows the picture on the display
// at its tick; equal consecutive frames are one. Delays are the differences of the ticks'
// times rounded to hundredths, so their sum is always within half a hundredth of the time
// shown, and the last frame ends at the time gif_close is given.
//
// Size. Each frame after the first is only the rectangle that changed, its unchanged pixels
// transparent (when a colour number is free for it), drawn over the frame before. The global
// colour table is the first graphics palette; a frame carries a table of its own when its
// palette differs from it (text screens: 16 colours), or a small one of just the colours its
// rectangle uses, renumbered, when they fit in 64 entries and fewer than the table in force.
//
// Scales:
//   GIF_SCALE_4X3: 640x480 square pixels by nearest neighbour: columns doubled in graphics
//     mode, and in both modes each fifth row shown twice. What every viewer shows at 4:3.
//   GIF_SCALE_NATIVE: 320x400 as scanned out (graphics only) or 640x400 with text screens
//     (graphics columns doubled), with the pixel-aspect byte for 4:3, which browsers ignore.
//
// Threads. With settings.workers above 0 the frames' LZW compression runs on that many threads
// of the writer's own (gif_workers.h), several frames at once, while the caller goes on; the
// frames are written out in order as they are done, and the file is byte for byte the one the
// writer makes alone. Everything else happens on the caller's thread, within its calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/common/gif_workers.h"
#include "host/common/output_file.h"
#include "host/common/zeroed_buffer.h"
#include "machine/machine.h"

enum GifScale { GIF_SCALE_NATIVE, GIF_SCALE_4X3 };

const int GIF_FPS_DEFAULT = 35;
const int GIF_FPS_MAX_SAMPLED = 50;  // 1..50: sampled; every delay at least 2 hundredths
const int GIF_FPS_RETRACES = 70;     // a frame at every retrace that changed the picture
// The longest delay a GIF frame holds (in hundredths); a longer picture is continued by
// further frames of one transparent pixel.
const int GIF_MAX_DELAY_CS = 65535;

// True for the frame rates the writer takes: 1..GIF_FPS_MAX_SAMPLED and GIF_FPS_RETRACES.
bool gif_fps_valid(int fps);

struct GifSettings {
  GifScale scale = GIF_SCALE_4X3;
  bool with_text = true;     // text screens are written (native frames are then 640 wide)
  int fps = GIF_FPS_DEFAULT;
  bool transparency = true;  // unchanged pixels of a rectangle as transparent
  int workers = 0;           // threads compressing frames (0: the caller's thread alone)
};

// A picture as scanned out: colour numbers and the palette they stand for.
struct GifPicture {
  int width = 0, height = 0;
  bool text_mode = false;
  int palette_size = 0;
  uint32_t palette[256] = {};
  ZeroedBuffer<uint8_t> index;  // SCAN_MAX_WIDTH * SCAN_MAX_HEIGHT, made at open
};

struct GifLzw;

// What a frame is made of, as the writer decided it: the changed rectangle [x0, x1) x [y0, y1)
// in source pixels, its rows of the picture's colour numbers (and of the canvas's, where its
// unchanged pixels may be transparent; else nullptr) stride apart from (x0, y0) on, and the
// table it refers to.
struct GifFrameInput {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  int xr = 1;                  // each column shown xr times
  int gy0 = 0, gy1 = 0;        // the GIF's rows of the rectangle
  bool rows_repeated = false;  // every fifth row shown twice (4:3)
  const uint8_t* picture = nullptr;
  const uint8_t* canvas = nullptr;
  size_t stride = 0;
  const uint32_t* palette = nullptr;         // the picture's
  const uint32_t* canvas_palette = nullptr;  // the canvas's
  int palette_size = 0;
  bool same_palette = false;  // the two palettes are one: numbers compare as colours
  bool local = false;         // the palette differs from the global table
  int table_size = 0;         // of the table in force (the frame's palette's or the global)
};

// A frame made and on its way to the file: it is written once its bytes are made and the next
// frame's start (its end) is known.
struct GifFrame {
  GifFrameInput in;
  // With workers, the frame's own copy of its input (without, in points into the pictures).
  ZeroedBuffer<uint8_t> picture, canvas;
  uint32_t palette[256] = {}, canvas_palette[256] = {};
  ZeroedBuffer<uint8_t> rect;  // the changed rectangle's colour numbers at the GIF's size
  std::vector<uint8_t> bytes;  // the control extension, descriptor and table, then the data
  int64_t start_cs = 0;
  GifJob job;                  // its making on a worker
};

struct GifWriter {
  GifSettings settings;
  OutputFile out;
  std::string path;
  int width = 0, height = 0;  // the logical screen
  bool failed = false;
  std::string error;

  // Time: ticks of num / den dots of the display's dot clock each; retrace r (counted from
  // the first frame, less the retraces left out as text) is at r * DISPLAY_FRAME_DOTS dots.
  int64_t tick_num = 0, tick_den = 1;
  bool have_first = false;
  uint64_t first_number = 0;    // retrace number of the first frame taken: time 0
  uint64_t skipped = 0;         // retraces left out (text screens of a graphics-only GIF)
  bool in_gap = false;          // a left-out text screen is on show since gap_start
  uint64_t gap_start = 0;

  // The picture on show since the latest tick, not yet written: it becomes a frame once a
  // later tick comes while it is still on show.
  GifPicture* candidate = nullptr;
  bool have_candidate = false;
  int64_t candidate_tick = 0;
  // The picture the GIF shows after the frames written so far (what a rectangle is drawn on).
  GifPicture* canvas = nullptr;
  bool have_canvas = false;
  GifPicture pictures[2];

  // The frames made and not yet written, oldest first: a ring of two without workers (the
  // last frame, held back until its delay is known, and the next), more with them.
  std::vector<GifFrame> frames;
  size_t oldest = 0, queued = 0;
  GifWorkers* workers = nullptr;  // nullptr: frames are compressed as they are made
  std::vector<uint8_t> filler;    // the frames of one pixel that continue a long delay
  // Bytes before the screen descriptor is written (frames before the first graphics one,
  // whose palette becomes the global table).
  bool header_written = false;
  std::vector<uint8_t> early;
  uint32_t global_palette[256] = {};
  int global_size = 0;

  GifLzw* lzw = nullptr;  // without workers

  int64_t written_cs = 0;  // delays of the frames written out so far
  uint64_t frames_written = 0;
  int64_t total_cs = 0;    // after gif_close: the sum of all delays
};

// Creates the GIF (under a temporary name until gif_close). Allocates everything the writer
// needs, here and only here. False with *error ("cannot write PATH: reason").
bool gif_open(GifWriter* writer, const char* path, const GifSettings* settings,
              std::string* error);

// Takes one retrace's picture. same_as_before tells that it equals the previous picture
// offered (the frame before then simply lasts longer). Text-mode frames are left out, with
// their time, when the writer was opened without text. False once writing has failed
// (writer->error says why); the file is then removed and further calls do nothing.
bool gif_add_frame(GifWriter* writer, const ScanFrame* frame, bool same_as_before);

// Whether a new picture, on show from retrace number on, must be given to gif_add_frame now.
// False when no tick of the GIF's clock comes before the next retrace: the picture then
// matters only if it is still on show at the next retrace, and can be given then (a caller
// that scans pictures out only on demand leaves out every picture replaced between two ticks,
// half of them at 35 frames a second). True whenever the writer cannot tell (no frame yet,
// after a left-out text screen).
bool gif_needs_picture(const GifWriter* writer, uint64_t number);

// Ends the last frame at end_dots (on the retraces' scale: retrace n starts at
// n * DISPLAY_FRAME_DOTS; see gif_dots_after), writes the trailer and renames the file into
// place. True when the whole file was written; otherwise the file is removed and *error says
// why. Safe to call on a writer that has failed or was never opened; frees what gif_open took.
bool gif_close(GifWriter* writer, int64_t end_dots, std::string* error);

// Stops a GIF without writing it: nothing is left under its name.
void gif_abandon(GifWriter* writer);

// The time ns_after nanoseconds after the start of retrace number, on the scale gif_close
// takes.
int64_t gif_dots_after(uint64_t number, int64_t ns_after);
