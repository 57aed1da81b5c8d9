// The GIF's LZW compression: colour numbers in, the image's data sub-blocks out. The string
// table is indexed directly by (code, next colour), about 2 MB, and never cleared: an entry
// counts only when the code it names was made from that very code and colour since the last
// reset, so a reset costs nothing. Built for the writer's speed; the output is plain GIF LZW
// (variable codes of 3 to 12 bits, a clear code when the table is full).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct GifLzw {
  std::vector<uint32_t> slots;  // the string table (gif_lzw.cpp)
};

// Allocates the tables.
void gif_lzw_init(GifLzw* lzw);
// Appends the image data of count colour numbers (each below 1 << min_code_size, min_code_size
// 2 to 8) to out: the code size byte, the data sub-blocks and their terminator.
void gif_lzw_encode(GifLzw* lzw, const uint8_t* pixels, size_t count, int min_code_size,
                    std::vector<uint8_t>* out);
