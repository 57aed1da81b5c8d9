// The PNG writer's compressor: deflate (RFC 1951) with runs of one byte as its only matches
// (distance 1) and one block of codes made for the data, which is what zlib's run-length
// strategy makes too. On the demo's palette pictures (long runs of black and of flat colour
// between textured spans) it takes about a third of zlib's time at its fastest level for the
// same size: zlib finds a run byte by byte where this compares eight at a time, and libdeflate,
// which looks for matches at every distance, takes longer still.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What one compression reuses: the tokens of the data (literals and run lengths).
struct PngDeflate {
  std::vector<uint32_t> tokens;
};

// The most bytes png_deflate writes for n bytes of data.
size_t png_deflate_bound(size_t n);

// Compresses n bytes into out (room for png_deflate_bound(n) bytes) as a raw deflate stream
// (no zlib header or checksum) and gives the bytes written. Allocates only when n exceeds
// every earlier n.
size_t png_deflate(PngDeflate* d, const uint8_t* in, size_t n, uint8_t* out);
