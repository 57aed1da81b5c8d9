// The GIF's LZW compression (gif_lzw.h).
#include "host/common/gif_lzw.h"

#include <algorithm>

namespace {

const int MAX_CODES = 4096;
// The string table: (code, colour) -> code in an open-addressed hash of 8192 words, each
// (code << 8 | colour) << 12 | its code, so that a lookup is one word of 32 KB (which stays in
// the first-level cache) and a reset is one fill.
const int HASH_BITS = 13;
const uint32_t HASH_SLOTS = 1u << HASH_BITS;
const uint32_t EMPTY = 0;  // no real word is 0: every code made is above the clear code

// Codes packed least significant bit first into sub-blocks of at most 255 bytes.
struct BitOut {
  std::vector<uint8_t>* out;
  uint32_t bits = 0;
  int count = 0;
  size_t block_at = 0;  // where the current sub-block's length byte is
  int block_length = 0;

  void byte(uint8_t b) {
    if (block_length == 255) {
      (*out)[block_at] = 255;
      block_at = out->size();
      out->push_back(0);
      block_length = 0;
    }
    out->push_back(b);
    ++block_length;
  }
  void code(int value, int size) {
    bits |= static_cast<uint32_t>(value) << count;
    count += size;
    while (count >= 8) {
      byte(static_cast<uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  void finish() {
    if (count > 0) byte(static_cast<uint8_t>(bits));
    (*out)[block_at] = static_cast<uint8_t>(block_length);
    if (block_length > 0) out->push_back(0);  // the terminator
  }
};

}  // namespace

void gif_lzw_init(GifLzw* lzw) {
  lzw->slots.assign(HASH_SLOTS, EMPTY);
  lzw->last_child.assign(MAX_CODES, EMPTY);
}

void gif_lzw_encode(GifLzw* lzw, const uint8_t* pixels, size_t count, int min_code_size,
                    std::vector<uint8_t>* out) {
  const int clear = 1 << min_code_size, end = clear + 1, first_free = clear + 2;
  out->push_back(static_cast<uint8_t>(min_code_size));
  BitOut bit_out;
  bit_out.out = out;
  bit_out.block_at = out->size();
  out->push_back(0);
  int code_size = min_code_size + 1;
  int next = first_free;
  bit_out.code(clear, code_size);
  if (count == 0) {
    bit_out.code(end, code_size);
    bit_out.finish();
    return;
  }
  uint32_t* slots = lzw->slots.data();
  uint32_t* last = lzw->last_child.data();
  std::fill(slots, slots + HASH_SLOTS, EMPTY);
  std::fill(last, last + MAX_CODES, EMPTY);
  uint32_t current = pixels[0];
  for (size_t i = 1; i < count; ++i) {
    const uint32_t pixel = pixels[i];
    // The string the current one continued into last, when it is this colour again (runs of a
    // colour and pixels shown twice make that most lookups): no hashing.
    const uint32_t seen = last[current];
    if (seen >> 12 == pixel + 1) {
      current = seen & 0xFFF;
      continue;
    }
    const uint32_t key = current << 8 | pixel;
    uint32_t h = (key * 0x9E3779B1u) >> (32 - HASH_BITS);
    uint32_t slot;
    while ((slot = slots[h]) != EMPTY && slot >> 12 != key) h = (h + 1) & (HASH_SLOTS - 1);
    if (slot != EMPTY) {
      last[current] = (pixel + 1) << 12 | (slot & 0xFFF);
      current = slot & 0xFFF;
      continue;
    }
    bit_out.code(static_cast<int>(current), code_size);
    if (next < MAX_CODES) {
      slots[h] = key << 12 | static_cast<uint32_t>(next);
      last[current] = (pixel + 1) << 12 | static_cast<uint32_t>(next);
      // The decoder makes this entry one code later; the code after it needs the wider size
      // when this entry's number no longer fits the current one.
      if (next == (1 << code_size) && code_size < 12) ++code_size;
      ++next;
    } else {
      bit_out.code(clear, code_size);
      code_size = min_code_size + 1;
      next = first_free;
      std::fill(slots, slots + HASH_SLOTS, EMPTY);
      std::fill(last, last + MAX_CODES, EMPTY);
    }
    current = pixel;
  }
  bit_out.code(static_cast<int>(current), code_size);
  bit_out.code(end, code_size);
  bit_out.finish();
}
