// PNG output for the hosts (png_writer.h). The file is made whole in memory and written at
// once (output_write_whole): the rows, compressed where they are with their filter bytes as
// one zlib stream, and the chunks around it. The buffers and the compressor's state are kept
// per thread and reused, so a PNG every retrace allocates nothing after the first.
//
// The stream is deflate of runs (png_deflate.h), framed by hand with libdeflate's checksums,
// which are several times faster than zlib's (zlib's Adler-32 alone was a fifth of the
// writing when zlib compressed).
#include "host/common/png_writer.h"

#include <libdeflate.h>

#include <cstdio>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/common/output_file.h"
#include "host/common/png_deflate.h"

namespace {

// Largest side accepted: far beyond any frame, small enough that width * 4 fits an int.
const int PNG_MAX_SIDE = 1 << 16;
// What one thread's PNG writing reuses. Both buffers only grow, and are written in full
// before they are read, so nothing is cleared for a file.
struct PngScratch {
  PngDeflate deflate;
  std::vector<uint8_t> rgb;   // an opaque RGBA picture's pixels as RGB
  std::vector<uint8_t> file;  // the whole file
};
thread_local PngScratch scratch;

uint8_t* put32(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 24);
  at[1] = static_cast<uint8_t>(v >> 16);
  at[2] = static_cast<uint8_t>(v >> 8);
  at[3] = static_cast<uint8_t>(v);
  return at + 4;
}

// A chunk at `at`: its length, type and data, then the CRC of type and data; gives the end.
uint8_t* put_chunk(uint8_t* at, const char* type, const uint8_t* data, size_t length) {
  at = put32(at, static_cast<uint32_t>(length));
  uint8_t* from = at;
  memcpy(at, type, 4);
  if (length) memcpy(at + 4, data, length);
  at += 4 + length;
  return put32(at, libdeflate_crc32(0, from, length + 4));
}

// The sum of n bytes.
uint64_t byte_sum(const uint8_t* p, size_t n) {
  uint64_t sum = 0;
  size_t i = 0;
#if defined(__SSE2__)
  __m128i lanes = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    lanes = _mm_add_epi64(lanes, _mm_sad_epu8(bytes, _mm_setzero_si128()));
  }
  uint64_t halves[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), lanes);
  sum = halves[0] + halves[1];
#endif
  for (; i < n; ++i) sum += p[i];
  return sum;
}

// The Adler-32 of the rows as the zlib stream holds them, each after its filter byte 0, from
// one pass of libdeflate over the pixels laid end to end (one call: a call a row cost seven
// times as much) and the sum of each row: a 0 leaves the sum of the bytes as it is and adds
// that sum, as it stands before the row, to the sum of sums.
uint32_t rows_adler32(const uint8_t* pixels, size_t row_bytes, size_t height) {
  const uint32_t BASE = 65521;
  const uint32_t plain = libdeflate_adler32(1, pixels, row_bytes * height);
  uint64_t sum = 1, added = 0;
  for (size_t y = 0; y < height; ++y) {
    added += sum;
    sum = (sum + byte_sum(pixels + y * row_bytes, row_bytes)) % BASE;
  }
  const uint32_t sums = static_cast<uint32_t>(((plain >> 16) + added) % BASE);
  return sums << 16 | (plain & 0xFFFF);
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

// Makes the file in scratch.file and prepares it under path (output_prepare_whole). Pixels come from the frame's colour numbers
// (indexed) or from rgba, stored as RGB when opaque. The rows are compressed where they are
// (an opaque picture's after its alpha is dropped), each with filter byte 0: on palette
// pictures the other filters only cost time.
bool prepare_file(const char* path, const uint8_t* rgba, int width, int height, int aspect_x,
                  int aspect_y, const ScanFrame* indexed, PreparedOutput* out,
                  std::string* error) {
  PngScratch* s = &scratch;
  const bool opaque = indexed || all_opaque(rgba, width, height);
  const int channels = indexed ? 1 : opaque ? 3 : 4;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  const size_t row_bytes = w * static_cast<size_t>(channels);
  const uint8_t* pixels = indexed ? indexed->index : rgba;
  if (channels == 3) {
    if (s->rgb.size() < row_bytes * h) s->rgb.resize(row_bytes * h);
    uint8_t* to = s->rgb.data();
    const size_t count = w * h;
    for (size_t i = 0; i < count; ++i) {
      to[3 * i] = rgba[4 * i];
      to[3 * i + 1] = rgba[4 * i + 1];
      to[3 * i + 2] = rgba[4 * i + 2];
    }
    pixels = to;
  }
  // Signature, IHDR, pHYs and PLTE come to at most 8 + 25 + 21 + 780 bytes; then IDAT's 8,
  // the zlib stream's 2 + deflate + 4, the CRC's 4 and IEND's 12.
  const size_t data_bytes = (row_bytes + 1) * h;
  const size_t most = 8 + 25 + 21 + 780 + 8 + 2 + png_deflate_bound(data_bytes) + 4 + 4 + 12;
  if (s->file.size() < most) s->file.resize(most);
  uint8_t* const file = s->file.data();
  static const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  memcpy(file, signature, sizeof signature);
  uint8_t* at = file + sizeof signature;
  uint8_t head[13];
  put32(head, static_cast<uint32_t>(width));
  put32(head + 4, static_cast<uint32_t>(height));
  head[8] = 8;                                    // bits a sample
  head[9] = indexed ? 3 : opaque ? 2 : 6;         // palette, RGB, RGBA
  head[10] = head[11] = head[12] = 0;             // deflate, adaptive filters, no interlace
  at = put_chunk(at, "IHDR", head, sizeof head);
  if (aspect_x > 0 && aspect_y > 0) {
    uint8_t phys[9];
    put32(phys, static_cast<uint32_t>(aspect_x));
    put32(phys + 4, static_cast<uint32_t>(aspect_y));
    phys[8] = 0;  // no unit: an aspect only
    at = put_chunk(at, "pHYs", phys, sizeof phys);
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
    at = put_chunk(at, "PLTE", colours, static_cast<size_t>(indexed->palette_size) * 3);
  }
  // IDAT: its length and type, then the zlib stream (header, the deflate data, the Adler-32
  // of the rows with their filter bytes), then its CRC.
  uint8_t* const idat = at;
  idat[8] = 0x78;  // deflate, a 32 KB window
  idat[9] = 0x01;  // the fastest compression; header check bits
  const size_t deflated = png_deflate_rows(&s->deflate, pixels, row_bytes, row_bytes, h, idat + 10);
  const uint32_t adler = rows_adler32(pixels, row_bytes, h);
  const size_t packed = 2 + deflated + 4;
  put32(idat + 10 + deflated, adler);
  put32(idat, static_cast<uint32_t>(packed));
  memcpy(idat + 4, "IDAT", 4);
  at = put32(idat + 8 + packed, libdeflate_crc32(0, idat + 4, packed + 4));
  at = put_chunk(at, "IEND", nullptr, 0);
  return output_prepare_whole(path, file, static_cast<size_t>(at - file), out, error);
}

bool write_file(const char* path, const uint8_t* rgba, int width, int height, int aspect_x,
                int aspect_y, const ScanFrame* indexed, std::string* error) {
  PreparedOutput out;
  return prepare_file(path, rgba, width, height, aspect_x, aspect_y, indexed, &out, error) &&
         output_publish(&out, error);
}

}  // namespace

bool png_write_rgba_aspect(const char* path, const uint8_t* rgba, int width, int height,
                           int aspect_x, int aspect_y, std::string* error) {
  if (!rgba || width <= 0 || height <= 0 || width > PNG_MAX_SIDE || height > PNG_MAX_SIDE)
    return fail(error, path, "no image to write (empty or oversized)");
  return write_file(path, rgba, width, height, aspect_x, aspect_y, nullptr, error);
}

bool png_prepare_scan_frame(const char* path, const ScanFrame* frame, PreparedOutput* out,
                            std::string* error) {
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
  return prepare_file(path, frame->rgba, frame->width, frame->height, across, down,
                      indexed ? frame : nullptr, out, error);
}

bool png_write_scan_frame(const char* path, const ScanFrame* frame, std::string* error) {
  PreparedOutput out;
  return png_prepare_scan_frame(path, frame, &out, error) && output_publish(&out, error);
}

bool png_write_rgba(const char* path, const uint8_t* rgba, int width, int height,
                    std::string* error) {
  return png_write_rgba_aspect(path, rgba, width, height, 0, 0, error);
}
