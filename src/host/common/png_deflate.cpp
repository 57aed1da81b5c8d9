// Deflate of runs for the PNG writer (png_deflate.h).
#include "host/common/png_deflate.h"

#include <algorithm>
#include <cstring>

namespace {

const int LITERALS = 286;  // 0..255, 256 the block's end, 257..285 lengths
const int END = 256;
const int MATCH = 1 << 16;  // a token at or above: a run of (token - MATCH) more of the byte before
const int CODE_LENGTHS = 19;

const int LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const int LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The order the code-length code's lengths are sent in.
const int CODE_LENGTH_ORDER[CODE_LENGTHS] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                             11, 4,  12, 3, 13, 2, 14, 1, 15};

// The length symbol (0..28, sent as 257 + it) of a match length 3..258.
struct LengthTable {
  uint8_t symbol[259];
  LengthTable() {
    for (int s = 0; s < 29; ++s) {
      int last = s == 28 ? 258 : s == 27 ? 257 : LENGTH_BASE[s + 1] - 1;
      for (int length = LENGTH_BASE[s]; length <= last; ++length)
        symbol[length] = static_cast<uint8_t>(s);
    }
  }
};
const LengthTable length_table;

// Bits least significant first, flushed 32 at a time.
struct Bits {
  uint8_t* at;
  uint64_t bits = 0;
  int count = 0;
  void put(uint32_t value, int n) {
    bits |= static_cast<uint64_t>(value) << count;
    count += n;
    if (count >= 32) {
      uint32_t word = static_cast<uint32_t>(bits);
      for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(word >> (8 * i));
      at += 4;
      bits >>= 32;
      count -= 32;
    }
  }
  void finish() {
    while (count > 0) {
      *at++ = static_cast<uint8_t>(bits);
      bits >>= 8;
      count -= 8;
    }
  }
};

// Huffman code lengths of at most limit bits for count symbols of the frequencies given (0:
// unused, length 0). At least two symbols get a code, so that every code is complete. Where
// the best code is too deep, the frequencies are halved (keeping every used one above 0) until
// it fits.
void code_lengths(const uint32_t* frequency, int count, int limit, uint8_t* length) {
  uint32_t f[LITERALS];
  int used = 0;
  for (int i = 0; i < count; ++i) {
    f[i] = frequency[i];
    used += f[i] > 0;
  }
  for (int i = 0; used < 2 && i < count; ++i)
    if (f[i] == 0) {
      f[i] = 1;
      ++used;
    }
  for (;;) {
    // Leaves sorted by frequency, then internal nodes made in order of their weight (the
    // two-queue construction); parent[] links each node up.
    int leaf[LITERALS], n = 0;
    for (int i = 0; i < count; ++i)
      if (f[i]) leaf[n++] = i;
    std::sort(leaf, leaf + n, [&](int a, int b) { return f[a] != f[b] ? f[a] < f[b] : a < b; });
    uint64_t weight[2 * LITERALS];
    int parent[2 * LITERALS];
    for (int i = 0; i < n; ++i) weight[i] = f[leaf[i]];
    int next_leaf = 0, next_node = n, made = n;
    auto take = [&]() {
      if (next_leaf < n && (next_node >= made || weight[next_leaf] <= weight[next_node]))
        return next_leaf++;
      return next_node++;
    };
    while (made < 2 * n - 1) {
      int a = take(), b = take();
      weight[made] = weight[a] + weight[b];
      parent[a] = parent[b] = made;
      ++made;
    }
    int depth[2 * LITERALS];
    depth[made - 1] = 0;
    int deepest = 0;
    for (int i = made - 2; i >= 0; --i) {
      depth[i] = depth[parent[i]] + 1;
      if (i < n) deepest = std::max(deepest, depth[i]);
    }
    if (deepest <= limit) {
      memset(length, 0, static_cast<size_t>(count));
      for (int i = 0; i < n; ++i) length[leaf[i]] = static_cast<uint8_t>(depth[i]);
      return;
    }
    for (int i = 0; i < count; ++i)
      if (f[i]) f[i] = (f[i] >> 1) | 1;
  }
}

// Canonical codes for the lengths, bit-reversed for sending least significant bit first.
void make_codes(const uint8_t* length, int count, uint16_t* code) {
  int per_length[16] = {};
  for (int i = 0; i < count; ++i) ++per_length[length[i]];
  per_length[0] = 0;
  int next[16] = {};
  int c = 0;
  for (int bits = 1; bits < 16; ++bits) {
    c = (c + per_length[bits - 1]) << 1;
    next[bits] = c;
  }
  for (int i = 0; i < count; ++i) {
    int n = length[i];
    if (!n) continue;
    uint32_t v = static_cast<uint32_t>(next[n]++), reversed = 0;
    for (int b = 0; b < n; ++b) reversed |= ((v >> b) & 1) << (n - 1 - b);
    code[i] = static_cast<uint16_t>(reversed);
  }
}

}  // namespace

size_t png_deflate_bound(size_t n) { return n * 2 + 1024; }

size_t png_deflate(PngDeflate* d, const uint8_t* in, size_t n, uint8_t* out) {
  // Tokens: each byte that starts a run is a literal; the rest of its run follows as matches of
  // distance 1 (3 to 258 bytes; a rest under 3 as literals).
  if (d->tokens.size() < n + 1) d->tokens.resize(n + 1);
  uint32_t* tokens = d->tokens.data();
  size_t count = 0;
  uint32_t frequency[LITERALS] = {};
  for (size_t i = 0; i < n;) {
    const uint8_t c = in[i];
    tokens[count++] = c;
    ++frequency[c];
    size_t k = i + 1;
    const uint64_t same = 0x0101010101010101ull * c;
    bool ended = false;
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Eight bytes at a time; the first that differs is found from the lowest set bit, without
    // a loop of guesses (most bytes of a textured span end their run at once).
    while (k + 8 <= n) {
      uint64_t word;
      memcpy(&word, in + k, 8);
      const uint64_t differ = word ^ same;
      if (differ) {
        k += static_cast<size_t>(__builtin_ctzll(differ)) >> 3;
        ended = true;
        break;
      }
      k += 8;
    }
#endif
    if (!ended)
      while (k < n && in[k] == c) ++k;
    size_t run = k - i - 1;
    while (run >= 3) {
      size_t length = run > 258 ? 258 : run;
      if (run - length > 0 && run - length < 3) length = run - 3;
      tokens[count++] = MATCH + static_cast<uint32_t>(length);
      ++frequency[257 + length_table.symbol[length]];
      run -= length;
    }
    for (; run > 0; --run) {
      tokens[count++] = c;
      ++frequency[c];
    }
    i = k;
  }
  frequency[END] = 1;

  uint8_t length[LITERALS];
  uint16_t code[LITERALS] = {};
  code_lengths(frequency, LITERALS, 15, length);
  make_codes(length, LITERALS, code);
  int literals = LITERALS;
  while (literals > 257 && length[literals - 1] == 0) --literals;

  // The lengths of both codes in a row (the distance code: one symbol, distance 1, of one
  // bit), run-length coded: 16 repeats the length before 3 to 6 times, 17 and 18 give 3 to 10
  // and 11 to 138 zeros.
  uint8_t all[LITERALS + 1];
  memcpy(all, length, static_cast<size_t>(literals));
  all[literals] = 1;
  const int total = literals + 1;
  uint8_t symbol[LITERALS + 1], extra[LITERALS + 1];
  int symbols = 0;
  uint32_t length_frequency[CODE_LENGTHS] = {};
  for (int i = 0; i < total;) {
    int v = all[i], run = 1;
    while (i + run < total && all[i + run] == v) ++run;
    if (v == 0 && run >= 3) {
      int r = run > 138 ? 138 : run;
      symbol[symbols] = static_cast<uint8_t>(r >= 11 ? 18 : 17);
      extra[symbols++] = static_cast<uint8_t>(r >= 11 ? r - 11 : r - 3);
      ++length_frequency[r >= 11 ? 18 : 17];
      i += r;
    } else if (v != 0 && run >= 4) {
      symbol[symbols] = static_cast<uint8_t>(v);
      extra[symbols++] = 0;
      ++length_frequency[v];
      int r = run - 1 > 6 ? 6 : run - 1;
      symbol[symbols] = 16;
      extra[symbols++] = static_cast<uint8_t>(r - 3);
      ++length_frequency[16];
      i += 1 + r;
    } else {
      symbol[symbols] = static_cast<uint8_t>(v);
      extra[symbols++] = 0;
      ++length_frequency[v];
      ++i;
    }
  }
  uint8_t cl_length[CODE_LENGTHS];
  uint16_t cl_code[CODE_LENGTHS] = {};
  code_lengths(length_frequency, CODE_LENGTHS, 7, cl_length);
  make_codes(cl_length, CODE_LENGTHS, cl_code);
  int sent = CODE_LENGTHS;
  while (sent > 4 && cl_length[CODE_LENGTH_ORDER[sent - 1]] == 0) --sent;

  Bits bits;
  bits.at = out;
  bits.put(1, 1);  // the last block
  bits.put(2, 2);  // codes of its own
  bits.put(static_cast<uint32_t>(literals - 257), 5);
  bits.put(0, 5);  // one distance code
  bits.put(static_cast<uint32_t>(sent - 4), 4);
  for (int i = 0; i < sent; ++i) bits.put(cl_length[CODE_LENGTH_ORDER[i]], 3);
  static const int EXTRA_BITS[3] = {2, 3, 7};
  for (int i = 0; i < symbols; ++i) {
    bits.put(cl_code[symbol[i]], cl_length[symbol[i]]);
    if (symbol[i] >= 16) bits.put(extra[i], EXTRA_BITS[symbol[i] - 16]);
  }
  for (size_t i = 0; i < count; ++i) {
    const uint32_t t = tokens[i];
    if (t < MATCH) {
      bits.put(code[t], length[t]);
    } else {
      const int match = static_cast<int>(t - MATCH), s = length_table.symbol[match];
      bits.put(code[257 + s], length[257 + s]);
      if (LENGTH_EXTRA[s]) bits.put(static_cast<uint32_t>(match - LENGTH_BASE[s]), LENGTH_EXTRA[s]);
      bits.put(0, 1);  // distance 1
    }
  }
  bits.put(code[END], length[END]);
  bits.finish();
  return static_cast<size_t>(bits.at - out);
}
