// Animated GIF output for the hosts: scan-out frames written with giflib, colour for colour.
// Every frame's colour table is the palette the frame was scanned out with (the DAC's in
// graphics mode, the 16 text colours in text mode): the first frame's is the global table,
// a frame whose palette differs from it carries its own. Nothing is dithered or quantised.
//
// Time: a frame starts at its retrace and lasts until the next frame's, all on the display's
// clock (VGA_FRAME_NS a retrace). GIF delays are whole hundredths of a second, so each delay is
// the difference of the rounded times since the first frame: the delays written so far always
// add up to the time shown to within half a hundredth, and the remainder is never lost.
//
// Sizes:
//   GIF_SCALE_NATIVE, graphics only: 320x400 as scanned out, with the pixel-aspect byte set
//     so that viewers which honour it show 4:3.
//   GIF_SCALE_NATIVE with text screens: 640x400, the text screen as scanned out and each
//     graphics column doubled (pixel-aspect byte set for 4:3 as well).
//   GIF_SCALE_4X3: 640x480 square pixels by nearest neighbour: columns doubled in graphics
//     mode, and in both modes each fifth row repeated.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "machine/machine.h"

enum GifScale { GIF_SCALE_NATIVE, GIF_SCALE_4X3 };

// The longest delay a GIF frame holds (in hundredths); a longer picture is split.
const int GIF_MAX_DELAY_CS = 65535;

struct GifWriter {
  GifFileType* gif = nullptr;
  FILE* file = nullptr;
  std::string path;
  bool regular_file = false;
  int width = 0, height = 0;  // the logical screen
  GifScale scale = GIF_SCALE_NATIVE;
  bool with_text = true;  // text screens are written (and native frames are 640 wide)
  int write_errno = 0;     // errno of the first failed write to the file

  uint32_t global_palette[256] = {};
  int global_size = 0;  // 0 until the first frame is written

  // The frame waiting for its end (its delay is known only when the next one starts).
  bool have_pending = false;
  uint64_t pending_start = 0;  // retrace number
  int pending_palette_size = 0;
  uint32_t pending_palette[256] = {};
  std::vector<uint8_t> pending;  // width * height colour numbers at the GIF's size

  bool have_first = false;
  uint64_t first_number = 0;  // retrace number of the first frame: time 0 of the GIF
  int64_t written_cs = 0;     // delays written so far
  uint64_t frames_written = 0;
  bool failed = false;
  std::string error;
};

// Creates path and writes the GIF's header. False with *error ("cannot write PATH: reason").
bool gif_open(GifWriter* writer, const char* path, GifScale scale, bool with_text,
              std::string* error);

// Takes one retrace's picture. same_as_before tells that it equals the previous picture
// offered (the frame before then simply lasts longer). Text-mode frames are skipped when the
// writer was opened without text. False once writing has failed (writer->error says why);
// the file is then removed and further calls do nothing.
bool gif_add_frame(GifWriter* writer, const ScanFrame* frame, bool same_as_before);

// Ends the last frame at retrace end_number (the retrace after the last one offered, normally),
// writes the trailer and closes the file. True when the whole file was written; otherwise the
// file is removed and *error says why. Safe to call on a writer that has failed or was never
// opened.
bool gif_close(GifWriter* writer, uint64_t end_number, std::string* error);

// Hundredths of a second from retrace 0 to retrace n, rounded to nearest.
int64_t gif_retrace_cs(uint64_t n);
