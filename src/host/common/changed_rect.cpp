// Where two pictures of colour numbers differ (see changed_rect.h).
#include "host/common/changed_rect.h"

#include <cstddef>
#include <cstring>

namespace {

// The first and the last place where two rows of n colour numbers differ, or -1; eight
// numbers at a time where they are the same.
int first_difference(const uint8_t* a, const uint8_t* b, int n) {
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    uint64_t u, v;
    memcpy(&u, a + x, 8);
    memcpy(&v, b + x, 8);
    if (u != v) break;
  }
  for (; x < n; ++x)
    if (a[x] != b[x]) return x;
  return -1;
}

int last_difference(const uint8_t* a, const uint8_t* b, int n) {
  int x = n;
  for (; x >= 8; x -= 8) {
    uint64_t u, v;
    memcpy(&u, a + x - 8, 8);
    memcpy(&v, b + x - 8, 8);
    if (u != v) break;
  }
  for (--x; x >= 0; --x)
    if (a[x] != b[x]) return x;
  return -1;
}

}  // namespace

// Rows that are the same are told by memcmp, the library's fastest comparison. Once one row's
// differences give the rectangle's columns, the rows after it are looked at only outside them:
// a difference within the columns found cannot widen the rectangle.
ChangedRect changed_rect(const uint8_t* a, const uint8_t* b, int width, int height) {
  ChangedRect rect;
  if (width <= 0 || height <= 0) return rect;
  const size_t row = static_cast<size_t>(width);
  auto row_same = [&](int y) { return memcmp(a + y * row, b + y * row, row) == 0; };
  int y0 = 0;
  while (y0 < height && row_same(y0)) ++y0;
  if (y0 == height) return rect;
  int y1 = height;
  while (row_same(y1 - 1)) --y1;  // ends at y0, which differs
  int x0 = first_difference(a + y0 * row, b + y0 * row, width);
  int x1 = last_difference(a + y0 * row, b + y0 * row, width) + 1;
  for (int y = y0 + 1; y < y1; ++y) {
    const uint8_t* ra = a + y * row;
    const uint8_t* rb = b + y * row;
    if (x0 > 0 && memcmp(ra, rb, static_cast<size_t>(x0)) != 0)
      x0 = first_difference(ra, rb, x0);
    if (x1 < width && memcmp(ra + x1, rb + x1, static_cast<size_t>(width - x1)) != 0)
      x1 += last_difference(ra + x1, rb + x1, width - x1) + 1;
  }
  rect.x = x0;
  rect.y = y0;
  rect.width = x1 - x0;
  rect.height = y1 - y0;
  return rect;
}
