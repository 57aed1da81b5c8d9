// The GIF's LZW compression (gif_lzw.h).
#include "host/common/gif_lzw.h"

#include <algorithm>
#include <cstring>

namespace {

const int MAX_CODES = 4096;
// A string's third and further continuations: (code, colour) -> code in an open-addressed hash
// of 8192 words, each (code << 8 | colour) << 12 | its code, filled again only when used.
const int HASH_BITS = 13;
const uint32_t HASH_SLOTS = 1u << HASH_BITS;
const uint32_t EMPTY = 0;  // no real word is 0: every code made is above the clear code
// Colour numbers of at most 8 bits.
const int MAX_ROOTS = 256;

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

// A code's continuations in one word, so that one load answers most lookups, and most of them
// for two colour numbers: its first two continuations as lanes of 21 bits (the colour number
// plus one, 9 bits, 0 for an empty lane, above the code, 12 bits), from bit 42 the first
// continuation's own first one (the grandchild, in a lane of the same form), and at bit 63 a
// flag when the code has more continuations, which are in the hash.
const int CODE_BITS = 12;
const uint32_t CODE_MASK = 0xFFF;
const int LANE_BITS = 21;
const uint64_t LANE_PIXEL = 0x1FFull << CODE_BITS;
const uint64_t LANE_MASK = (1ull << LANE_BITS) - 1;
const int GRAND_AT = 2 * LANE_BITS;
const uint64_t OVERFLOWED = 1ull << 63;

// The code of the string key (code << 8 | colour) in the hash, or 0.
uint32_t hash_find(const uint32_t* slots, uint32_t key) {
  uint32_t h = (key * 0x9E3779B1u) >> (32 - HASH_BITS);
  uint32_t slot;
  while ((slot = slots[h]) != EMPTY && slot >> 12 != key) h = (h + 1) & (HASH_SLOTS - 1);
  return slot & 0xFFF;
}

// One encoding's tables and output.
struct Strings {
  uint64_t* children;  // by code (the word above); codes below first_free have none
  uint16_t* roots;     // a colour's continuation by a colour: [colour << colour_bits | colour]
  uint16_t* parent;    // of a code that is its parent's first continuation, else 0
  uint32_t* slots;     // the hash of the continuations past a code's second
  uint16_t* filled;    // the slots taken, so that only they are emptied
  int hashed;          // how many
  int colour_bits;
  int code_size;       // of the next code written
  int next;            // the next entry's code
  BitOut bit_out;
};

// Makes code the continuation of string by colour.
void add_child(Strings* t, uint32_t string, uint32_t colour, uint32_t code) {
  t->parent[code] = 0;
  t->children[code] = 0;  // a new string has no continuations yet
  if (string < (1u << t->colour_bits)) {
    t->roots[string << t->colour_bits | colour] = static_cast<uint16_t>(code);
    return;
  }
  uint64_t& record = t->children[string];
  const uint64_t lane = static_cast<uint64_t>(colour + 1) << CODE_BITS | code;
  if ((record & LANE_MASK) == 0) {
    record |= lane;
    t->parent[code] = static_cast<uint16_t>(string);
    // The string is its parent's first continuation: code is the parent's grandchild.
    if (t->parent[string] != 0) t->children[t->parent[string]] |= lane << GRAND_AT;
    return;
  }
  if ((record >> LANE_BITS & LANE_MASK) == 0) {
    record |= lane << LANE_BITS;
    return;
  }
  record |= OVERFLOWED;
  const uint32_t key = string << 8 | colour;
  uint32_t h = (key * 0x9E3779B1u) >> (32 - HASH_BITS);
  while (t->slots[h] != EMPTY) h = (h + 1) & (HASH_SLOTS - 1);
  t->slots[h] = key << 12 | code;
  t->filled[t->hashed++] = static_cast<uint16_t>(h);
}

// Empties the tables at a clear and after an encoding, so that each starts with them empty: the
// colours' continuations, and the slots of the hash taken (a string's own word is emptied when
// it is made).
void reset(Strings* t) {
  std::fill(t->roots, t->roots + (static_cast<size_t>(1) << (2 * t->colour_bits)), 0);
  for (int i = 0; i < t->hashed; ++i) t->slots[t->filled[i]] = EMPTY;
  t->hashed = 0;
}

// The continuation of string (whose word is record, string above the colours) by colour: in
// a lane, or in the hash; 0 when there is none.
inline uint32_t find_child(const Strings* t, uint64_t record, uint32_t string, uint32_t colour) {
  const uint64_t want = static_cast<uint64_t>(colour + 1) << CODE_BITS;
  if ((record & LANE_PIXEL) == want) return static_cast<uint32_t>(record) & CODE_MASK;
  if ((record >> LANE_BITS & LANE_PIXEL) == want)
    return static_cast<uint32_t>(record >> LANE_BITS) & CODE_MASK;
  if (record & OVERFLOWED) return hash_find(t->slots, string << 8 | colour);
  return 0;
}

// The current string's code is written and its continuation by colour becomes an entry, or the
// table is full and cleared. Out of line, so that the walk keeps its state in registers.
__attribute__((noinline)) void write_code(Strings* t, uint32_t string, uint32_t colour) {
  t->bit_out.code(static_cast<int>(string), t->code_size);
  if (t->next < MAX_CODES) {
    add_child(t, string, colour, static_cast<uint32_t>(t->next));
    // The decoder makes this entry one code later; the code after it needs the wider size
    // when this entry's number no longer fits the current one.
    if (t->next == (1 << t->code_size) && t->code_size < 12) ++t->code_size;
    ++t->next;
  } else {
    const int clear = 1 << t->colour_bits;
    t->bit_out.code(clear, t->code_size);
    t->code_size = t->colour_bits + 1;
    reset(t);
    t->next = clear + 2;
  }
}

}  // namespace

void gif_lzw_init(GifLzw* lzw) {
  static_assert(EMPTY == 0, "the hash starts as zeros");
  lzw->slots = zeroed_buffer<uint32_t>(HASH_SLOTS);
  lzw->children = zeroed_buffer<uint64_t>(MAX_CODES);
  lzw->roots = zeroed_buffer<uint16_t>(MAX_ROOTS * MAX_ROOTS);
  lzw->parent = zeroed_buffer<uint16_t>(MAX_CODES);
  lzw->filled = zeroed_buffer<uint16_t>(MAX_CODES);
  lzw->packed_size = packed_room(GIF_LZW_MAX_PIXELS);
  lzw->packed = zeroed_buffer<uint8_t>(lzw->packed_size);
}

void gif_lzw_encode(GifLzw* lzw, const uint8_t* pixels, size_t count, int min_code_size,
                    std::vector<uint8_t>* out) {
  const int clear = 1 << min_code_size, end = clear + 1;
  out->push_back(static_cast<uint8_t>(min_code_size));
  if (lzw->packed_size < packed_room(count)) {
    lzw->packed_size = packed_room(count);
    lzw->packed = zeroed_buffer<uint8_t>(lzw->packed_size);
  }
  Strings t;
  t.children = lzw->children.get();
  t.roots = lzw->roots.get();
  t.parent = lzw->parent.get();
  t.slots = lzw->slots.get();
  t.filled = lzw->filled.get();
  t.hashed = 0;  // the tables are empty between encodings
  t.colour_bits = min_code_size;
  t.code_size = min_code_size + 1;
  t.next = clear + 2;
  t.bit_out.at = lzw->packed.get();
  t.bit_out.code(clear, t.code_size);
  if (count > 0) {
    const uint16_t* const roots = t.roots;
    const uint64_t* const children = t.children;
    const uint32_t colours = static_cast<uint32_t>(clear);
    // The walk: while the tables answer, the current string grows, through a code's first
    // continuation and its grandchild by two colour numbers at once, else by one; where it
    // cannot grow its code is written and the next string starts at the colour number. The
    // last colour number is taken after it, so that the walk always has the one after to read.
    size_t i = 1;
    uint32_t current = pixels[0];
    const size_t last = count - 1;
    while (i < last) {
      const uint32_t pixel = pixels[i];
      if (current < colours) {
        // A single colour: its continuations are looked up directly.
        const uint32_t child = roots[current << min_code_size | pixel];
        ++i;
        if (child != 0) {
          current = child;
        } else {
          write_code(&t, current, pixel);
          current = pixel;
        }
        continue;
      }
      const uint64_t record = children[current];
      const uint64_t want = static_cast<uint64_t>(pixel + 1) << CODE_BITS;
      if ((record & LANE_PIXEL) == want) {
        const uint32_t after = pixels[i + 1] + 1u;
        const bool two = (record >> (GRAND_AT + CODE_BITS) & 0x1FF) == after;
        current = static_cast<uint32_t>(two ? record >> GRAND_AT : record) & CODE_MASK;
        i += two ? 2 : 1;
        continue;
      }
      ++i;
      const uint32_t found = find_child(&t, record, current, pixel);
      if (found != 0) {
        current = found;
        continue;
      }
      write_code(&t, current, pixel);
      current = pixel;
    }
    if (i == last) {
      const uint32_t pixel = pixels[i];
      const uint32_t found = current < colours ? roots[current << min_code_size | pixel]
                                               : find_child(&t, children[current], current, pixel);
      if (found != 0) {
        current = found;
      } else {
        write_code(&t, current, pixel);
        current = pixel;
      }
    }
    t.bit_out.code(static_cast<int>(current), t.code_size);
    reset(&t);
  }
  t.bit_out.code(end, t.code_size);
  t.bit_out.finish();
  put_sub_blocks(lzw->packed.get(), static_cast<size_t>(t.bit_out.at - lzw->packed.get()),
                 out);
}
