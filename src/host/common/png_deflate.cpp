// Deflate of runs for the PNG writer (png_deflate.h). Two passes: the data read into tokens
// (a run's first byte as a literal, the rest of it as matches of distance 1) with their
// counts, then one block with codes made from those counts. Where runs start is found
// sixteen bytes at a time (each byte compared with the one before it), so that the long runs
// of this demo's pictures cost a few instructions per sixteen bytes and a textured span one
// short step per byte; the codes are written without a branch on the bits.
#include "host/common/png_deflate.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const int LITERALS = 286;  // 0..255, 256 the block's end, 257..285 lengths
const int END = 256;
const int MATCH = 256;  // a token at or above: a run of (token - MATCH) more of the byte before
const int TOKENS = MATCH + 259;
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

// Bits least significant first. Each put stores the whole word and moves on by the bytes it
// completed, so the output needs 8 bytes of room past its end (the bound has far more); at
// most 56 bits may be put at once.
struct Bits {
  uint8_t* at;
  uint64_t bits = 0;
  int count = 0;
  void put(uint64_t value, int n) {
    bits |= static_cast<uint64_t>(value) << count;
    count += n;
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    memcpy(at, &bits, 8);
#else
    for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(bits >> (8 * i));
#endif
    at += count >> 3;
    bits >>= count & 56;
    count &= 7;
  }
  // The end of the stream: the bytes written in all.
  size_t finish(const uint8_t* start) {
    if (count > 0) *at++ = static_cast<uint8_t>(bits);
    return static_cast<size_t>(at - start);
  }
};

// The data's tokens and their counts as they are read: a run is written out when the next
// one starts (or the data ends), so that a run may go on across pieces of the data (a PNG
// row's filter byte and its pixels).
struct Tokens {
  uint16_t* token;
  size_t count = 0;
  uint32_t frequency[LITERALS] = {};
  int byte = -1;    // the byte of the run going on; -1 before the first byte
  size_t run = 0;   // its length so far
};

// The rest of a run after its first byte: matches of 3 to 258 (a rest under 3 as literals).
void put_rest(Tokens* t, int c, size_t rest) {
  while (rest >= 3) {
    size_t length = rest > 258 ? 258 : rest;
    if (rest - length > 0 && rest - length < 3) length = rest - 3;
    t->token[t->count++] = static_cast<uint16_t>(MATCH + length);
    ++t->frequency[257 + length_table.symbol[length]];
    rest -= length;
  }
  for (; rest > 0; --rest) {
    t->token[t->count++] = static_cast<uint16_t>(c);
    ++t->frequency[c];
  }
}

// A run of length bytes of c. Runs of 1 to 3 (four in five of a textured span's) are three
// literals stored and as many kept, so that their lengths, which vary at random, take no
// branch; the token array has room for 2 more than the data's bytes.
inline void put_run(Tokens* t, int c, size_t length) {
  uint16_t* to = t->token + t->count;
  to[0] = to[1] = to[2] = static_cast<uint16_t>(c);
  if (length <= 3) {
    t->count += length;
    t->frequency[c] += static_cast<uint32_t>(length);
    return;
  }
  ++t->count;
  ++t->frequency[c];
  put_rest(t, c, length - 1);
}

#if defined(__SSE2__)
// Bit k set where q[k] differs from q[k - 1], for 16 bytes (q[-1] must be readable).
inline uint32_t starts16(const uint8_t* q) {
  const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q - 1));
  return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(now, before))) & 0xFFFF;
}
#endif

// Reads the next n bytes of the data.
void read_piece(Tokens* t, const uint8_t* p, size_t n) {
  if (n == 0) return;
  int c = t->byte;
  // Where the run going on started, counted from p (before p when it came from earlier).
  ptrdiff_t from = -static_cast<ptrdiff_t>(t->run);
  if (c < 0) {
    c = p[0];
    from = 0;
  } else if (p[0] != c) {
    put_run(t, c, static_cast<size_t>(-from));
    c = p[0];
    from = 0;
  }
  size_t i = 1;
  // A run starts at `at`: the one before it is written out.
  auto starts_at = [&](size_t at) {
    put_run(t, c, static_cast<size_t>(static_cast<ptrdiff_t>(at) - from));
    c = p[at];
    from = static_cast<ptrdiff_t>(at);
  };
#if defined(__SSE2__)
  for (; i + 64 <= n; i += 64) {
    uint64_t m = starts16(p + i) | static_cast<uint64_t>(starts16(p + i + 16)) << 16 |
                 static_cast<uint64_t>(starts16(p + i + 32)) << 32 |
                 static_cast<uint64_t>(starts16(p + i + 48)) << 48;
    for (; m; m &= m - 1) starts_at(i + static_cast<size_t>(__builtin_ctzll(m)));
  }
  for (; i + 16 <= n; i += 16)
    for (uint32_t m = starts16(p + i); m; m &= m - 1)
      starts_at(i + static_cast<size_t>(__builtin_ctz(m)));
  if (i < n && n >= 17) {
    // The last few bytes from the sixteen that end the piece, those already read dropped.
    const size_t last = n - 16;
    for (uint32_t m = starts16(p + last) >> (i - last); m; m &= m - 1)
      starts_at(i + static_cast<size_t>(__builtin_ctz(m)));
    i = n;
  }
#elif defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; i + 8 <= n; i += 8) {
    uint64_t now, before;
    memcpy(&now, p + i, 8);
    memcpy(&before, p + i - 1, 8);
    for (uint64_t x = now ^ before; x;) {
      const int b = __builtin_ctzll(x) >> 3;
      starts_at(i + static_cast<size_t>(b));
      x &= ~(0xFFull << (8 * b));
    }
  }
#endif
  for (; i < n; ++i)
    if (p[i] != p[i - 1]) starts_at(i);
  t->byte = c;
  t->run = static_cast<size_t>(static_cast<ptrdiff_t>(n) - from);
}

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

void start(PngDeflate* d, Tokens* t, size_t n) {
  if (d->tokens.size() < n + 3) d->tokens.resize(n + 3);
  t->token = d->tokens.data();
}

// The block: its header with both codes, the tokens, the end.
size_t write_block(Tokens* t, uint8_t* out) {
  if (t->byte >= 0) put_run(t, t->byte, t->run);
  uint32_t* frequency = t->frequency;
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

  // Each token's bits in one: a literal's code, or a length's code, its extra bits and the
  // one-bit code of distance 1 (0). At most 15 + 5 + 1 bits.
  uint32_t token_bits[TOKENS];
  uint8_t token_count[TOKENS];
  for (int c = 0; c < 256; ++c) {
    token_bits[c] = code[c];
    token_count[c] = length[c];
  }
  for (int match = 3; match <= 258; ++match) {
    const int s = length_table.symbol[match];
    token_bits[MATCH + match] =
        code[257 + s] | static_cast<uint32_t>(match - LENGTH_BASE[s]) << length[257 + s];
    token_count[MATCH + match] = static_cast<uint8_t>(length[257 + s] + LENGTH_EXTRA[s] + 1);
  }
  // Two tokens a put (42 bits at most), so that the chain of shifts each put waits on is half
  // as long.
  const uint16_t* token = t->token;
  const size_t n = t->count;
  size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const int a = token[i], b = token[i + 1];
    bits.put(token_bits[a] | static_cast<uint64_t>(token_bits[b]) << token_count[a],
             token_count[a] + token_count[b]);
  }
  if (i < n) bits.put(token_bits[token[i]], token_count[token[i]]);
  bits.put(code[END], length[END]);
  return bits.finish(out);
}

}  // namespace

size_t png_deflate_bound(size_t n) { return n * 2 + 1024; }

size_t png_deflate(PngDeflate* d, const uint8_t* in, size_t n, uint8_t* out) {
  Tokens t;
  start(d, &t, n);
  read_piece(&t, in, n);
  return write_block(&t, out);
}

size_t png_deflate_rows(PngDeflate* d, const uint8_t* rows, size_t stride, size_t row_bytes,
                        size_t height, uint8_t* out) {
  Tokens t;
  start(d, &t, height * (row_bytes + 1));
  static const uint8_t no_filter = 0;
  for (size_t y = 0; y < height; ++y) {
    read_piece(&t, &no_filter, 1);
    read_piece(&t, rows + y * stride, row_bytes);
  }
  return write_block(&t, out);
}
