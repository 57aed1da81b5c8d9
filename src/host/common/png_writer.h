// PNG output for the hosts: a scan-out frame, or any RGBA buffer, written as a PNG file (the
// headless host's frame capture and the window host's screenshot key).
#pragma once

#include <cstdint>
#include <string>

#include "host/common/output_file.h"
#include "machine/machine.h"

// Writes width x height pixels of RGBA bytes (rows top to bottom, 4 bytes a pixel, no padding
// between rows) to path as an 8-bit PNG. An image whose alpha is 255 throughout is stored as RGB
// (it reads back with alpha 255), any other as RGBA. Uses a fast compression level: these files
// are written at frame rate. The file is written under a temporary name and renamed into place
// when complete (output_file.h: output_write_whole). Returns true on success. On failure returns
// false with *error set (when error is not null) to "cannot write PATH: reason", and nothing is
// left under either name. Any thread; each thread keeps its buffers and compressor for the next
// call, so that after the first picture of a size nothing is allocated.
bool png_write_rgba(const char* path, const uint8_t* rgba, int width, int height,
                    std::string* error);

// The same with a pHYs chunk of aspect_x by aspect_y pixels per unit (no unit), so that
// viewers that honour it show non-square pixels; 0 for none.
bool png_write_rgba_aspect(const char* path, const uint8_t* rgba, int width, int height,
                           int aspect_x, int aspect_y, std::string* error);

// Writes what a scan-out frame shows as an 8-bit palette PNG: its colour numbers and the
// palette they were scanned out with (the same colours as frame->rgba), with a pHYs chunk that
// makes the picture 4:3 as the display shows it. A frame without a palette (palette_size 0) is
// written from its RGBA colours.
bool png_write_scan_frame(const char* path, const ScanFrame* frame, std::string* error);

// The same file made and prepared under path (output_file.h: output_prepare_whole) but not yet
// published: for writers that make several at once and publish them in order. Its bytes are
// the calling thread's, kept until that thread's next PNG call: publish (or abandon) it first.
bool png_prepare_scan_frame(const char* path, const ScanFrame* frame, PreparedOutput* out,
                            std::string* error);
