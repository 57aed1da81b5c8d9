// The PNG writer's deflate of runs (png_deflate.h), inflated by zlib, a decoder nobody here
// wrote: every input comes back byte for byte, within the bound given.
#include "host/common/png_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// zlib's inflate of a raw deflate stream; "" and *ok false when it is not one whole stream.
std::vector<uint8_t> inflate_raw(const std::vector<uint8_t>& packed, size_t expected, bool* ok) {
  std::vector<uint8_t> out(expected + 16);
  z_stream z = {};
  inflateInit2(&z, -15);
  z.next_in = const_cast<uint8_t*>(packed.data());
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int status = inflate(&z, Z_FINISH);
  *ok = status == Z_STREAM_END && z.avail_in == 0;
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

uint32_t next_random(uint32_t* state) {
  *state = *state * 1103515245u + 12345u;
  return *state >> 16;
}

TEST(PngDeflate, EveryInputInflatesBackWithinTheBound) {
  struct Case {
    std::string what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"nothing", {}});
  cases.push_back({"one byte", {7}});
  // Runs about the match lengths' edges: 3 is the shortest match, 258 the longest, and a rest
  // of 1 or 2 after 258 must be split otherwise.
  for (int run : {2, 3, 4, 10, 11, 257, 258, 259, 260, 261, 262, 516, 517, 518, 100000}) {
    std::vector<uint8_t> b(1, 9);
    b.insert(b.end(), static_cast<size_t>(run), 200);
    b.push_back(9);
    cases.push_back({"a run of " + std::to_string(run), b});
  }
  // Noise: every byte a literal, all 256 of them used.
  std::vector<uint8_t> noise(70000);
  uint32_t state = 1;
  for (uint8_t& v : noise) v = static_cast<uint8_t>(next_random(&state));
  cases.push_back({"noise", noise});
  // Frequencies of the Fibonacci numbers: the best code is far deeper than deflate's 15 bits.
  std::vector<uint8_t> skewed;
  uint32_t a = 1, b = 1;
  for (int symbol = 0; symbol < 26; ++symbol) {
    skewed.insert(skewed.end(), a, static_cast<uint8_t>(symbol * 9));
    uint32_t c = a + b;
    a = b;
    b = c;
  }
  for (size_t i = skewed.size() - 1; i > 0; --i)
    std::swap(skewed[i], skewed[next_random(&state) % (i + 1)]);
  cases.push_back({"skewed frequencies", skewed});
  // A picture of rows as the PNG writer gives them: filter byte, black with a few stars and a
  // textured span.
  std::vector<uint8_t> rows;
  for (int y = 0; y < 400; ++y) {
    rows.push_back(0);
    for (int x = 0; x < 320; ++x)
      rows.push_back(x == (y * 37) % 320 ? 15
                     : (x > 100 && x < 180 && y > 50 && y < 300)
                         ? static_cast<uint8_t>(64 + (x / 4 + y / 3) % 24)
                         : 0);
  }
  cases.push_back({"rows of a picture", rows});

  PngDeflate deflate;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> packed(png_deflate_bound(c.bytes.size()));
    size_t n = png_deflate(&deflate, c.bytes.data(), c.bytes.size(), packed.data());
    ASSERT_LE(n, packed.size());
    packed.resize(n);
    bool ok = false;
    std::vector<uint8_t> back = inflate_raw(packed, c.bytes.size(), &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(back == c.bytes) << "inflated " << back.size() << " of " << c.bytes.size();
  }
}

// Data of runs of every length from 1 to 40 in random order, over lengths that end where the
// run finder changes how many bytes it compares at once (16 and 64 and the last few of a
// piece): every run's start must be found wherever it falls.
TEST(PngDeflate, RunsEndingAnywhereInflateBack) {
  PngDeflate deflate;
  uint32_t state = 7;
  for (size_t n = 0; n <= 300; ++n) {
    SCOPED_TRACE("n = " + std::to_string(n));
    std::vector<uint8_t> bytes;
    uint8_t value = 0;
    while (bytes.size() < n) {
      const size_t run = 1 + next_random(&state) % 40;
      value = static_cast<uint8_t>(value + 1 + next_random(&state) % 3);
      bytes.insert(bytes.end(), std::min(run, n - bytes.size()), value);
    }
    std::vector<uint8_t> packed(png_deflate_bound(n));
    packed.resize(png_deflate(&deflate, bytes.data(), n, packed.data()));
    bool ok = false;
    std::vector<uint8_t> back = inflate_raw(packed, n, &ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(back == bytes);
  }
}

// PNG rows compressed where they lie (png_deflate_rows): the stream inflates to each row after
// its filter byte 0, with the bytes between rows (a wider stride) left out, and it is the very
// stream png_deflate makes of those bytes laid end to end.
TEST(PngDeflate, RowsInflateToEachRowAfterItsFilterByte) {
  struct Case {
    const char* what;
    size_t row_bytes, stride, height;
    int picture;  // 0 noise, 1 black with a textured span, 2 rows of one colour but 0
  } cases[] = {
      {"no rows", 5, 5, 0, 0},
      {"empty rows", 0, 3, 4, 0},
      {"rows of one byte", 1, 1, 50, 0},
      {"rows shorter than sixteen", 15, 15, 30, 1},
      {"rows of sixteen, seventeen", 17, 17, 30, 1},
      {"rows of 63, 64, 65", 65, 80, 20, 0},
      {"a 320-wide palette picture", 320, 320, 400, 1},
      {"flat colours, a run broken by each filter byte", 320, 320, 100, 2},
      {"RGBA rows with padding between them", 4 * 37, 4 * 37 + 12, 25, 0},
  };
  PngDeflate deflate;
  uint32_t state = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> rows(c.stride * c.height + 1, 0xEE);  // the padding's bytes: 0xEE
    std::vector<uint8_t> expected;
    for (size_t y = 0; y < c.height; ++y) {
      expected.push_back(0);
      for (size_t x = 0; x < c.row_bytes; ++x) {
        uint8_t v = c.picture == 0   ? static_cast<uint8_t>(next_random(&state))
                    : c.picture == 1 ? (x > 100 && x < 180 && y > 5)
                                           ? static_cast<uint8_t>(64 + (x / 3 + y) % 24)
                                           : x == (y * 37) % 320 ? 15 : 0
                                     : static_cast<uint8_t>(1 + y / 7);
        rows[y * c.stride + x] = v;
        expected.push_back(v);
      }
    }
    std::vector<uint8_t> packed(png_deflate_bound(expected.size()));
    packed.resize(png_deflate_rows(&deflate, rows.data(), c.stride, c.row_bytes, c.height,
                                   packed.data()));
    bool ok = false;
    std::vector<uint8_t> back = inflate_raw(packed, expected.size(), &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(back == expected) << "inflated " << back.size() << " of " << expected.size();
    std::vector<uint8_t> whole(png_deflate_bound(expected.size()));
    whole.resize(png_deflate(&deflate, expected.data(), expected.size(), whole.data()));
    EXPECT_TRUE(whole == packed) << "the same stream as of the bytes laid end to end";
  }
}

}  // namespace
