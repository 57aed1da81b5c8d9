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

ChangedRect changed_rect(const uint8_t* a, const uint8_t* b, int width, int height) {
  ChangedRect rect;
  const size_t row = static_cast<size_t>(width);
  int x0 = width, x1 = 0, y0 = height, y1 = 0;
  for (int y = 0; y < height; ++y) {
    const int first = first_difference(a + y * row, b + y * row, width);
    if (first < 0) continue;
    const int last = last_difference(a + y * row, b + y * row, width);
    if (y < y0) y0 = y;
    y1 = y + 1;
    if (first < x0) x0 = first;
    if (last + 1 > x1) x1 = last + 1;
  }
  if (x1 <= x0) return rect;
  rect.x = x0;
  rect.y = y0;
  rect.width = x1 - x0;
  rect.height = y1 - y0;
  return rect;
}
