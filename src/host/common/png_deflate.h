// The PNG writer's compressor: deflate (RFC 1951) with runs of one byte as its only matches
// (distance 1) and one block of codes made for the data, which is what zlib's run-length
// strategy makes too. On the demo's palette pictures (long runs of black and of flat colour
// between textured spans) it takes a small part of zlib's time at its fastest level for the
// same size: zlib finds a run byte by byte, where this marks where runs start sixteen bytes
// at a time and walks only those marks; libdeflate, which looks for matches at every
// distance, takes longer still.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What one compression reuses: the tokens of the data (literals and run lengths).
struct PngDeflate {
  std::vector<uint16_t> tokens;
};

// The most bytes png_deflate or png_deflate_rows writes for n bytes of data (for the rows: n
// counts their filter bytes too).
size_t png_deflate_bound(size_t n);

// Compresses n bytes into out (room for png_deflate_bound(n) bytes) as a raw deflate stream
// (no zlib header or checksum) and gives the bytes written. Allocates only when n exceeds
// every earlier n.
size_t png_deflate(PngDeflate* d, const uint8_t* in, size_t n, uint8_t* out);

// The same for a PNG picture's rows without copying them together: height rows of row_bytes
// bytes, each starting stride bytes after the one before, compressed as the stream a PNG
// holds, each row preceded by its filter byte 0 (no filter). The same stream as png_deflate
// of those bytes laid end to end.
size_t png_deflate_rows(PngDeflate* d, const uint8_t* rows, size_t stride, size_t row_bytes,
                        size_t height, uint8_t* out);
