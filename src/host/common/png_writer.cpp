// PNG output for the hosts (png_writer.h). The file is made whole in memory and written at
// once (output_write_whole): the rows with their filter bytes, compressed as one zlib stream,
// and the chunks around it. The buffers and the compressor's state are kept per thread and
// reused, so a PNG every retrace allocates nothing after the first.
//
// The stream is deflate of runs (png_deflate.h), framed by hand with libdeflate's checksums,
// which are several times faster than zlib's (zlib's Adler-32 alone was a fifth of the
// writing when zlib compressed).
#include "host/common/png_writer.h"

#include <libdeflate.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "host/common/output_file.h"
#include "host/common/png_deflate.h"

namespace {

// Largest side accepted: far beyond any frame, small enough that width * 4 fits an int.
const int PNG_MAX_SIDE = 1 << 16;
// What one thread's PNG writing reuses.
struct PngScratch {
  PngDeflate deflate;
  std::vector<uint8_t> rows;  // filter byte and pixels of each row
  std::vector<uint8_t> file;  // the whole file
};
thread_local PngScratch scratch;

void put32(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v >> 24));
  out->push_back(static_cast<uint8_t>(v >> 16));
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v));
}

// A chunk: its length, type and data, then the CRC of type and data.
void put_chunk(std::vector<uint8_t>* out, const char* type, const uint8_t* data, size_t length) {
  put32(out, static_cast<uint32_t>(length));
  size_t from = out->size();
  out->insert(out->end(), type, type + 4);
  if (length) out->insert(out->end(), data, data + length);
  put32(out, libdeflate_crc32(0, out->data() + from, length + 4));
}

bool fail(std::string* error, const char* path, const char* reason) {
  if (error) *error = std::string("cannot write ") + path + ": " + reason;
  return false;
}

bool all_opaque(const uint8_t* rgba, int width, int height) {
  size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < count; ++i)
    if (rgba[i * 4 + 3] != 255) return false;
  return true;
}

// Makes the file in scratch.file and writes it. Pixels come from the frame's colour numbers
// (indexed) or from rgba, stored as RGB when opaque.
bool write_file(const char* path, const uint8_t* rgba, int width, int height, int aspect_x,
                int aspect_y, const ScanFrame* indexed, std::string* error) {
  PngScratch* s = &scratch;
  const bool opaque = indexed || all_opaque(rgba, width, height);
  const int channels = indexed ? 1 : opaque ? 3 : 4;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  const size_t row_bytes = 1 + w * static_cast<size_t>(channels);
  s->rows.resize(row_bytes * h);
  for (size_t y = 0; y < h; ++y) {
    uint8_t* to = s->rows.data() + y * row_bytes;
    to[0] = 0;  // no filter: on palette pictures the others only cost time
    if (indexed) {
      memcpy(to + 1, indexed->index + y * w, w);
    } else if (channels == 4) {
      memcpy(to + 1, rgba + y * w * 4, w * 4);
    } else {
      const uint8_t* from = rgba + y * w * 4;
      for (size_t x = 0; x < w; ++x) {
        to[1 + 3 * x] = from[4 * x];
        to[2 + 3 * x] = from[4 * x + 1];
        to[3 + 3 * x] = from[4 * x + 2];
      }
    }
  }
  std::vector<uint8_t>& f = s->file;
  f.clear();
  static const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  f.insert(f.end(), signature, signature + sizeof signature);
  uint8_t head[13];
  const uint32_t dims[2] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  for (int i = 0; i < 2; ++i)
    for (int b = 0; b < 4; ++b) head[4 * i + b] = static_cast<uint8_t>(dims[i] >> (24 - 8 * b));
  head[8] = 8;                                    // bits a sample
  head[9] = indexed ? 3 : opaque ? 2 : 6;         // palette, RGB, RGBA
  head[10] = head[11] = head[12] = 0;             // deflate, adaptive filters, no interlace
  put_chunk(&f, "IHDR", head, sizeof head);
  if (aspect_x > 0 && aspect_y > 0) {
    uint8_t phys[9];
    const uint32_t units[2] = {static_cast<uint32_t>(aspect_x), static_cast<uint32_t>(aspect_y)};
    for (int i = 0; i < 2; ++i)
      for (int b = 0; b < 4; ++b) phys[4 * i + b] = static_cast<uint8_t>(units[i] >> (24 - 8 * b));
    phys[8] = 0;  // no unit: an aspect only
    put_chunk(&f, "pHYs", phys, sizeof phys);
  }
  if (indexed) {
    // The palette as scanned out: the colour numbers' own colours.
    uint8_t colours[256 * 3];
    for (int i = 0; i < indexed->palette_size; ++i) {
      uint32_t c = indexed->palette[i];
      colours[3 * i] = static_cast<uint8_t>(c & 0xFF);
      colours[3 * i + 1] = static_cast<uint8_t>(c >> 8 & 0xFF);
      colours[3 * i + 2] = static_cast<uint8_t>(c >> 16 & 0xFF);
    }
    put_chunk(&f, "PLTE", colours, static_cast<size_t>(indexed->palette_size) * 3);
  }
  // IDAT: its length and type, then the zlib stream (header, deflate data compressed in
  // place, the Adler-32 of the rows), then its CRC.
  const size_t bound = png_deflate_bound(s->rows.size());
  const size_t idat_at = f.size();
  f.resize(idat_at + 8 + 2 + bound + 4);
  f[idat_at + 8] = 0x78;  // deflate, a 32 KB window
  f[idat_at + 9] = 0x01;  // the fastest compression; header check bits
  const size_t deflated =
      png_deflate(&s->deflate, s->rows.data(), s->rows.size(), f.data() + idat_at + 10);
  const uint32_t adler = libdeflate_adler32(1, s->rows.data(), s->rows.size());
  const size_t packed = 2 + deflated + 4;
  uint8_t* tail = f.data() + idat_at + 10 + deflated;
  for (int b = 0; b < 4; ++b) tail[b] = static_cast<uint8_t>(adler >> (24 - 8 * b));
  f.resize(idat_at + 8 + packed);
  for (int b = 0; b < 4; ++b) f[idat_at + b] = static_cast<uint8_t>(packed >> (24 - 8 * b));
  memcpy(f.data() + idat_at + 4, "IDAT", 4);
  put32(&f, libdeflate_crc32(0, f.data() + idat_at + 4, packed + 4));
  put_chunk(&f, "IEND", nullptr, 0);
  return output_write_whole(path, f.data(), f.size(), error);
}

}  // namespace

bool png_write_rgba_aspect(const char* path, const uint8_t* rgba, int width, int height,
                           int aspect_x, int aspect_y, std::string* error) {
  if (!rgba || width <= 0 || height <= 0 || width > PNG_MAX_SIDE || height > PNG_MAX_SIDE)
    return fail(error, path, "no image to write (empty or oversized)");
  return write_file(path, rgba, width, height, aspect_x, aspect_y, nullptr, error);
}

bool png_write_scan_frame(const char* path, const ScanFrame* frame, std::string* error) {
  if (frame->width > SCAN_MAX_WIDTH || frame->height > SCAN_MAX_HEIGHT)
    return fail(error, path, "frame larger than the scan-out buffer");
  // Pixels per unit across and down: 3 x width by 4 x height, reduced, makes the picture 4:3
  // (3:5 for 320x400, 6:5 for 640x400).
  int across = 3 * frame->width, down = 4 * frame->height;
  int a = across, b = down;
  while (b != 0) {
    int r = a % b;
    a = b;
    b = r;
  }
  if (a > 0) {
    across /= a;
    down /= a;
  }
  if (frame->width <= 0 || frame->height <= 0)
    return fail(error, path, "no image to write (empty)");
  // A frame made without colour numbers (no palette) is written from its colours.
  bool indexed = frame->palette_size > 0 && frame->palette_size <= 256;
  return write_file(path, frame->rgba, frame->width, frame->height, across, down,
                    indexed ? frame : nullptr, error);
}

bool png_write_rgba(const char* path, const uint8_t* rgba, int width, int height,
                    std::string* error) {
  return png_write_rgba_aspect(path, rgba, width, height, 0, 0, error);
}
