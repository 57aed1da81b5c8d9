// The GIF's LZW compression (gif_lzw.h).
#include "host/common/gif_lzw.h"

#include <algorithm>
#include <cstring>

namespace {

const int MAX_CODES = 4096;
// The string table: (code, colour) -> code in an open-addressed hash of 8192 words, each
// (code << 8 | colour) << 12 | its code, so that a lookup is one word of 32 KB (which stays in
// the first-level cache) and a reset is one fill.
const int HASH_BITS = 13;
const uint32_t HASH_SLOTS = 1u << HASH_BITS;
const uint32_t EMPTY = 0;  // no real word is 0: every code made is above the clear code

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "codes are stored 8 bytes at a time");

// Codes packed least significant bit first into a plain run of bytes (the sub-blocks are cut
// afterwards): each code stores the 8 bytes of the pending bits and moves on by the whole
// bytes among them, with no branch on how many there are (a loop over them was mispredicted
// at about every code).
struct BitOut {
  uint8_t* at = nullptr;
  uint64_t bits = 0;
  int count = 0;

  void code(int value, int size) {
    bits |= static_cast<uint64_t>(value) << count;
    count += size;
    memcpy(at, &bits, 8);
    at += count >> 3;
    bits >>= count & ~7;
    count &= 7;
  }
  void finish() {
    if (count > 0) ++at;  // the last byte is stored already
  }
};

// The packed bytes as sub-blocks of at most 255 bytes and the terminator, after out.
void put_sub_blocks(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
  for (size_t at = 0; at < size; at += 255) {
    const size_t length = size - at < 255 ? size - at : 255;
    out->push_back(static_cast<uint8_t>(length));
    out->insert(out->end(), data + at, data + at + length);
  }
  out->push_back(0);
}

// Room in packed for the codes of count pixels: a code for every pixel, a clear code after
// every 4096 - 258 codes at most, the first clear and the end, each of at most 12 bits, and the
// 8 bytes the last store reaches.
size_t packed_room(size_t count) { return (count + count / 256 + 4) * 12 / 8 + 16; }

}  // namespace

void gif_lzw_init(GifLzw* lzw) {
  lzw->slots.assign(HASH_SLOTS, EMPTY);
  lzw->last_child.assign(MAX_CODES, EMPTY);
  lzw->packed.assign(packed_room(GIF_LZW_MAX_PIXELS), 0);
}

void gif_lzw_encode(GifLzw* lzw, const uint8_t* pixels, size_t count, int min_code_size,
                    std::vector<uint8_t>* out) {
  const int clear = 1 << min_code_size, end = clear + 1, first_free = clear + 2;
  out->push_back(static_cast<uint8_t>(min_code_size));
  if (lzw->packed.size() < packed_room(count)) lzw->packed.resize(packed_room(count));
  BitOut bit_out;
  bit_out.at = lzw->packed.data();
  int code_size = min_code_size + 1;
  int next = first_free;
  bit_out.code(clear, code_size);
  if (count == 0) {
    bit_out.code(end, code_size);
    bit_out.finish();
    put_sub_blocks(lzw->packed.data(), static_cast<size_t>(bit_out.at - lzw->packed.data()), out);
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
  put_sub_blocks(lzw->packed.data(), static_cast<size_t>(bit_out.at - lzw->packed.data()), out);
}
