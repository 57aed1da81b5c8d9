// The PNG writer's deflate of runs (png_deflate.h), inflated by zlib, a decoder nobody here
// wrote: every input comes back byte for byte, within the bound given.
#include "host/common/png_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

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

}  // namespace
