// The GIF's LZW compression: colour numbers in, the image's data sub-blocks out. The string
// table is a tree: each string's first two continuations and its first continuation's first
// one in one word of 8 bytes (32 KB for the table, which stays in the first-level cache), so
// that one load answers most lookups, and many for two colour numbers at once (pixels shown
// twice, runs); a single colour's continuations in a table by colour; further ones in an
// open-addressed hash. Built for the writer's speed; the output is plain GIF LZW (variable
// codes of 3 to 12 bits, a clear code as soon as the table is full, which on the demo's
// pictures makes smaller files than keeping a full table).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/common/zeroed_buffer.h"

// The most colour numbers one encoding takes without allocating (a 640x480 frame); more are
// taken too, the buffer then grows.
const size_t GIF_LZW_MAX_PIXELS = 640 * 480;

struct GifLzw {
  // The string table (gif_lzw.cpp).
  ZeroedBuffer<uint64_t> children;  // each string's first continuations
  ZeroedBuffer<uint16_t> roots;     // each colour's continuations by each colour
  ZeroedBuffer<uint16_t> parent;    // of each string that is its parent's first continuation
  ZeroedBuffer<uint32_t> slots;     // the hash of the strings' further continuations
  ZeroedBuffer<uint16_t> filled;    // which slots are taken
  ZeroedBuffer<uint8_t> packed;     // the codes as bytes before they are cut into sub-blocks
  size_t packed_size = 0;
};

// Allocates the tables, empty; each encoding leaves them so. Only the parts an encoding uses
// are ever touched (a table of 6-bit colours uses 8 KB of the colours' 128 KB).
void gif_lzw_init(GifLzw* lzw);
// Appends the image data of count colour numbers (each below 1 << min_code_size, min_code_size
// 2 to 8) to out: the code size byte, the data sub-blocks and their terminator.
void gif_lzw_encode(GifLzw* lzw, const uint8_t* pixels, size_t count, int min_code_size,
                    std::vector<uint8_t>* out);
