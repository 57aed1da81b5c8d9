// The one-colour triangle fill on the planar page: the rows each column run owns, the left and
// right parts, clipping at the screen's edges, corners far outside the int-safe range of naive
// arithmetic, corner order, and a tiled mesh that must leave no gap along shared edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "display/planar.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "test_support.h"
#include "program_fixtures.h"
#include "raster/flat_fill.h"

namespace {

const int PAGE_PIXELS = SCREEN_WIDTH * SCREEN_HEIGHT;

// The painted runs of page 0, column by column: "x:top..bottom" (several runs of one column
// joined by ','), then "outside N" if N bytes of the window beyond page 0 are painted.
std::string column_runs(const std::vector<uint8_t>& window) {
  std::string s;
  for (int x = 0; x < SCREEN_WIDTH; x++) {
    std::string runs;
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
      if (!window[y * SCREEN_WIDTH + x]) continue;
      int end = y;
      while (end + 1 < SCREEN_HEIGHT && window[(end + 1) * SCREEN_WIDTH + x]) end++;
      runs += (runs.empty() ? "" : ",") + std::to_string(y) + ".." + std::to_string(end);
      y = end;
    }
    if (!runs.empty()) s += (s.empty() ? "" : " ") + std::to_string(x) + ":" + runs;
  }
  const int outside = static_cast<int>(
      std::count_if(window.begin() + PAGE_PIXELS, window.end(), [](uint8_t b) { return b; }));
  if (outside) s += " outside " + std::to_string(outside);
  return s;
}

class FlatFillTest : public PlanarPageTest {
 protected:
  std::string fill(int x0, int y0, int x1, int y1, int x2, int y2) {
    SetUp();
    fill_flat_triangle(x0, y0, x1, y1, x2, y2, 5);
    return column_runs(read_video_window());
  }
};

TEST_F(FlatFillTest, ColumnRunsOfSmallTriangles) {
  struct Case {
    const char* name;
    int x0, y0, x1, y1, x2, y2;
    const char* runs;
  };
  const Case cases[] = {
      {"split at the middle corner", 0, 0, 4, 4, 8, 0,
       "0:0..0 1:0..1 2:0..2 3:0..3 4:0..4 5:0..3 6:0..2 7:0..1 8:0..0"},
      // The left part's bottom edge takes the nearest row, the right part's the row below
      // it truncated toward zero.
      {"left part only", 0, 0, 4, 2, 4, 0, "0:0..0 1:0..1 2:0..1 3:0..2 4:0..2"},
      {"right part only", 0, 0, 0, 2, 4, 0, "0:0..2 1:0..1 2:0..1 3:0..0 4:0..0"},
      {"one column", 5, 10, 5, 20, 5, 30, ""},
      {"one row", 10, 7, 20, 7, 30, 7, ""},
      {"left of the screen", -30, 0, -1, 50, -9, 80, ""},
      {"right of the screen", 320, 0, 400, 50, 330, 80, ""},
      {"above the screen", 0, -30, 50, -1, 80, -9, ""},
      {"below the screen", 0, 400, 50, 430, 80, 999, ""},
      // Runs cut at row 0; columns 0, 1, 7 and 8 lie wholly above it and draw nothing.
      {"through row 0", 0, -4, 4, 4, 8, -4, "2:0..0 3:0..2 4:0..4 5:0..2 6:0..0"},
      {"through row 399", 0, 403, 4, 395, 8, 403,
       "2:399..399 3:397..399 4:395..399 5:397..399 6:399..399"},
      {"in plane 3 of the last byte column", 316, 10, 319, 13, 319, 10,
       "316:10..10 317:10..11 318:10..12 319:10..13"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fill(c.x0, c.y0, c.x1, c.y1, c.x2, c.y2), c.runs) << c.name;
}

TEST_F(FlatFillTest, PartsFillBetweenApexAndSideInEitherSideOrder) {
  fill_left_part(0, 0, 4, 4, 0, 5);
  EXPECT_EQ(column_runs(read_video_window()), "0:0..0 1:0..1 2:0..2 3:0..3 4:0..4");
  SetUp();
  fill_right_part(4, 0, 4, 8, 0, 5);
  EXPECT_EQ(column_runs(read_video_window()), "4:0..4 5:0..3 6:0..2 7:0..1 8:0..0");
  SetUp();
  fill_right_part(4, 4, 0, 8, 0, 5);
  EXPECT_EQ(column_runs(read_video_window()), "4:0..4 5:0..3 6:0..2 7:0..1 8:0..0");

  SetUp();
  draw_column(6, 3, 5, 0x305);  // the low 8 bits of the colour
  draw_column(7, 5, 4, 5);      // top below bottom: nothing
  const std::vector<uint8_t> window = read_video_window();
  EXPECT_EQ(column_runs(window), "6:3..5");
  EXPECT_EQ(window[4 * SCREEN_WIDTH + 6], 5);
}

// A triangle cut by a screen edge draws what the same triangle moved fully onto the screen
// draws, moved back. The slopes are exact in binary, so both walks reach the same rows.
TEST_F(FlatFillTest, ColumnsOutsideTheScreenAreSkippedWithTheEdgesAdvanced) {
  struct Case {
    const char* name;
    int x0, y0, x1, y1, x2, y2;
    int shift;  // columns that move the triangle onto the screen
  };
  const Case cases[] = {
      {"left edge", -10, 50, 100, 105, 200, 50, 10},
      {"left edge, apex above", -40, -20, 24, 12, 80, -20, 40},
      {"right edge", 300, 0, 350, 25, 400, 0, -100},
  };
  for (const Case& c : cases) {
    SetUp();
    fill_flat_triangle(c.x0 + c.shift, c.y0, c.x1 + c.shift, c.y1, c.x2 + c.shift, c.y2, 5);
    const std::vector<uint8_t> moved = read_video_window();
    std::vector<uint8_t> expected(moved.size(), 0);
    for (int y = 0; y < SCREEN_HEIGHT; y++)
      for (int x = 0; x < SCREEN_WIDTH; x++) {
        const int from = x + c.shift;
        if (from >= 0 && from < SCREEN_WIDTH)
          expected[y * SCREEN_WIDTH + x] = moved[y * SCREEN_WIDTH + from];
      }
    EXPECT_EQ(fill(c.x0, c.y0, c.x1, c.y1, c.x2, c.y2), column_runs(expected)) << c.name;
  }
}

// Saturated projections give corners at the ends of the int range; differences of such
// corners overflow int, and a float walk from them loses the rows.
TEST_F(FlatFillTest, CornersAtTheEndsOfTheIntRange) {
  auto whole_columns = [](int first, int last, int top, int bottom) {
    std::string s;
    for (int x = first; x <= last; x++)
      s += (s.empty() ? "" : " ") + std::to_string(x) + ":" + std::to_string(top) + ".." +
           std::to_string(bottom);
    return s;
  };
  EXPECT_EQ(fill(INT_MIN, INT_MIN, INT_MAX, 200, INT_MIN, INT_MAX),
            whole_columns(0, 319, 0, 399));
  // From far left to far right, edges 100 and 200 rows apart across the screen.
  EXPECT_EQ(fill(INT_MIN, 100, INT_MAX, 300, INT_MAX, 100), whole_columns(0, 319, 100, 200));
  // The long edge from (INT_MIN, INT_MIN) to (INT_MAX, INT_MAX) is the diagonal y = x; the
  // middle corner (160, 200) lies 40 rows below it.
  const std::string sliver = fill(INT_MIN, INT_MIN, 160, 200, INT_MAX, INT_MAX);
  EXPECT_NE(sliver.find("0:0..40 1:1..41"), std::string::npos) << sliver;
  EXPECT_NE(sliver.find("160:160..200"), std::string::npos) << sliver;
}

TEST_F(FlatFillTest, CornerOrderDoesNotMatter) {
  const int triangles[][6] = {
      {3, 7, 25, 2, 14, 30},
      {5, 5, 5, 20, 20, 12},     // two corners share a column
      {-7, 390, 40, 410, 19, 100},  // clipped at the left and the bottom
  };
  const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& t : triangles) {
    const std::string first = fill(t[0], t[1], t[2], t[3], t[4], t[5]);
    EXPECT_NE(first, "");
    for (const auto& o : orders) {
      EXPECT_EQ(fill(t[2 * o[0]], t[2 * o[0] + 1], t[2 * o[1]], t[2 * o[1] + 1], t[2 * o[2]],
                     t[2 * o[2] + 1]),
                first)
          << "order " << o[0] << o[1] << o[2] << " of triangle (" << t[0] << "," << t[1] << ")";
    }
  }
}

// A jittered grid of quads, each drawn as the two triangles that share its 0-2 diagonal, the
// way the render dispatch splits them. Inside the mesh every column must be painted without a
// hole: a gap along any shared edge would show as an unpainted pixel between painted ones.
TEST_F(FlatFillTest, TiledQuadMeshLeavesNoGap) {
  const int n = 6;
  int gx[n + 1][n + 1], gy[n + 1][n + 1];
  unsigned seed = 12345;
  auto jitter = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % (2 * range + 1)) - range;
  };
  for (int i = 0; i <= n; i++)
    for (int j = 0; j <= n; j++) {
      gx[i][j] = 20 + 45 * j + (j > 0 && j < n ? jitter(12) : 0);
      gy[i][j] = 15 + 60 * i + (i > 0 && i < n ? jitter(17) : 0);
    }
  int colour = 1;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      const int x[4] = {gx[i][j], gx[i][j + 1], gx[i + 1][j + 1], gx[i + 1][j]};
      const int y[4] = {gy[i][j], gy[i][j + 1], gy[i + 1][j + 1], gy[i + 1][j]};
      fill_flat_triangle(x[0], y[0], x[1], y[1], x[2], y[2], colour++);
      fill_flat_triangle(x[0], y[0], x[2], y[2], x[3], y[3], colour++);
    }
  const std::vector<uint8_t> window = read_video_window();
  // The mesh's outer border is an axis-aligned rectangle: 20..290 by 15..375.
  std::string holes;
  for (int x = 20; x <= 290; x++)
    for (int y = 15; y <= 375; y++)
      if (!window[y * SCREEN_WIDTH + x] && holes.size() < 200)
        holes += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
  EXPECT_EQ(holes, "");
}

}  // namespace
