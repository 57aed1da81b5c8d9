// The changed-rectangle search against the plainest one (every pixel looked at), on pictures
// that differ nowhere, in single pixels at the edges and corners, in pixels scattered so that
// later rows widen the rectangle either way, and in whole rows; at widths that are and are not
// multiples of the eight numbers the search compares at once.
#include "host/common/changed_rect.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

ChangedRect plain_changed_rect(const uint8_t* a, const uint8_t* b, int width, int height) {
  int x0 = width, y0 = height, x1 = 0, y1 = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (a[y * width + x] != b[y * width + x]) {
        if (x < x0) x0 = x;
        if (y < y0) y0 = y;
        if (x + 1 > x1) x1 = x + 1;
        if (y + 1 > y1) y1 = y + 1;
      }
  ChangedRect r;
  if (x1 > x0) r = {x0, y0, x1 - x0, y1 - y0};
  return r;
}

TEST(ChangedRect, FindsWhatEveryPixelLookedAtFinds) {
  std::mt19937 random(17);
  struct Size {
    int width, height;
  } sizes[] = {{320, 400}, {640, 400}, {1, 1}, {7, 3}, {13, 9}, {64, 5}, {71, 40}};
  for (const Size& size : sizes) {
    const int w = size.width, h = size.height;
    std::vector<uint8_t> a(static_cast<size_t>(w) * h), b;
    for (uint8_t& v : a) v = static_cast<uint8_t>(random());
    for (int trial = 0; trial < 60; ++trial) {
      b = a;
      const int kind = trial % 6;
      if (kind == 1) {
        // One pixel, at a corner or an edge now and then.
        const int x = trial % 12 < 6 ? 0 : static_cast<int>(random() % w);
        const int y = trial % 18 < 6 ? h - 1 : static_cast<int>(random() % h);
        b[y * w + x] ^= 1;
      } else if (kind >= 2 && kind <= 4) {
        // A few pixels anywhere: each later row may widen the rectangle either side.
        const int count = 1 + static_cast<int>(random() % (kind * 4));
        for (int k = 0; k < count; ++k) b[random() % b.size()] ^= 0x80;
      } else if (kind == 5) {
        // Whole rows.
        const int y = static_cast<int>(random() % h);
        for (int x = 0; x < w; ++x) b[y * w + x] ^= 0x55;
      }
      const ChangedRect want = plain_changed_rect(a.data(), b.data(), w, h);
      const ChangedRect got = changed_rect(a.data(), b.data(), w, h);
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " trial " +
                   std::to_string(trial));
      EXPECT_EQ(got.x, want.x);
      EXPECT_EQ(got.y, want.y);
      EXPECT_EQ(got.width, want.width);
      EXPECT_EQ(got.height, want.height);
    }
  }
}

}  // namespace
