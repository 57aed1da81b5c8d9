// Wireframe lines on the planar page: the pixels a segment sets, the clipping of segments to the
// screen rectangle, and the three edges of a wireframe triangle. Pixels are read back plane by
// plane through the Graphics Controller's Read Map Select.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "display/planar.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "test_support.h"
#include "program_fixtures.h"
#include "raster/lines.h"

namespace {

// The top-left width x height pixels of page 0, a row a line, '#' painted and '.' clear,
// followed by how many pixels of the window were painted in all.
std::string picture(int width, int height) {
  const std::vector<uint8_t> window = read_video_window();
  std::string s;
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) s += window[y * SCREEN_WIDTH + x] ? '#' : '.';
    s += '\n';
  }
  return s + "painted " + std::to_string(painted_count(window));
}

std::string expected_picture(const std::vector<std::string>& rows) {
  std::string s;
  int n = 0;
  for (const std::string& row : rows) {
    s += row + '\n';
    for (char c : row) n += c == '#';
  }
  return s + "painted " + std::to_string(n);
}

class LinesTest : public PlanarPageTest {};

TEST_F(LinesTest, SegmentPixelsFollowTheMinorStepRuleAndDependOnDirection) {
  struct Case {
    int x0, y0, x1, y1;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {0, 0, 4, 2, {"#....", ".##..", "...##"}},
      {4, 2, 0, 0, {"##...", "..##.", "....#"}},  // the same ends drawn the other way
      {0, 0, 2, 4, {"#..", ".#.", ".#.", "..#", "..#"}},
      {2, 4, 0, 0, {"#..", "#..", ".#.", ".#.", "..#"}},
      {5, 5, 5, 5, {"......", "......", "......", "......", "......", ".....#"}},
      {10, 0, 0, 0, {"###########"}},
      {3, 0, 0, 3, {"...#", "..#.", ".#..", "#..."}},  // a diagonal changes plane every row
  };
  for (const Case& c : cases) {
    SetUp();
    draw_line(c.x0, c.y0, c.x1, c.y1, 7);
    const int width = static_cast<int>(c.rows[0].size());
    EXPECT_EQ(picture(width, static_cast<int>(c.rows.size())), expected_picture(c.rows))
        << "(" << c.x0 << "," << c.y0 << ")-(" << c.x1 << "," << c.y1 << ")";
  }
}

TEST_F(LinesTest, OnlyTheLowByteOfTheColourIsStoredAcrossPlanesAndRows) {
  draw_line(316, 398, 319, 399, 0x1A5);
  const std::vector<uint8_t> window = read_video_window();
  // Shallow: (316,398), (317,399)... the error rule moves to row 399 at the second pixel.
  EXPECT_EQ(window[398 * 320 + 316], 0xA5);
  EXPECT_EQ(window[399 * 320 + 317], 0xA5);
  EXPECT_EQ(window[399 * 320 + 318], 0xA5);
  EXPECT_EQ(window[399 * 320 + 319], 0xA5);
  EXPECT_EQ(painted_count(window), 4);
}

TEST(ClipLine, MovesOutsideEndpointsOntoTheBorder) {
  struct Case {
    int x0, y0, x1, y1;
    int result;
    int cx0, cy0, cx1, cy1;
  };
  const Case cases[] = {
      {10, 20, 300, 390, 1, 10, 20, 300, 390},         // inside: unchanged
      {100, 100, 400, 500, 1, 100, 100, 319, 392},
      {-10, 100, 100, 100, 1, 0, 100, 100, 100},
      {-50, -50, 400, 450, 1, 0, 6, 319, 360},         // both moved
      {-5, 10, -1, 300, 0, -5, 10, -1, 300},           // both left
      {330, 10, 400, 300, 0, 330, 10, 400, 300},       // both right
      {10, -5, 300, -1, 0, 10, -5, 300, -1},           // both above
      {10, 400, 300, 999, 0, 10, 400, 300, 999},       // both below
      {-20, 390, 30, 440, 0, -20, 390, 30, 440},       // misses the bottom-left corner
      {160, 500, 160, -100, 1, 160, 399, 160, 0},      // vertical, through top and bottom
      {INT_MIN, 200, INT_MAX, 200, 1, 0, 200, 319, 200},
      {160, INT_MIN, 160, INT_MAX, 1, 160, 0, 160, 399},
      // Grazes the top-left corner: the crossing -0.67 truncates onto column 0, the other
      // end cannot be moved, and the segment comes back with one end still outside.
      {33, -118, -203, 697, 1, 0, 0, -203, 697},
  };
  for (const Case& c : cases) {
    int x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
    const int result = clip_line(&x0, &y0, &x1, &y1);
    EXPECT_EQ(result, c.result) << "(" << c.x0 << "," << c.y0 << ")-(" << c.x1 << "," << c.y1
                                << ")";
    EXPECT_EQ(std::vector<int>({x0, y0, x1, y1}), std::vector<int>({c.cx0, c.cy0, c.cx1, c.cy1}))
        << "(" << c.x0 << "," << c.y0 << ")-(" << c.x1 << "," << c.y1 << ")";
  }
}

TEST_F(LinesTest, NothingIsDrawnOutsideThePageForSegmentsLeftOutsideByClipping) {
  const std::vector<uint8_t> before = read_video_window();
  // The grazing segment as wireframe, and draw_line given an end outside the screen directly.
  draw_wire_triangle(33, -118, -203, 697, -203, 697, 9);
  draw_line(0, 0, -203, 697, 9);
  draw_line(319, 399, 320, 399, 9);
  draw_line(100, 399, 100, 400, 9);
  EXPECT_EQ(painted_count(read_video_window()), painted_count(before));
}

TEST_F(LinesTest, WireTriangleDrawsItsThreeEdgesEachClippedFromItsOwnCorners) {
  struct Case {
    const char* name;
    int x0, y0, x1, y1, x2, y2;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"inside", 0, 0, 4, 2, 2, 4, {"#....", ".##..", ".#.##", "..##.", "..#.."}},
      // Corner 1 left of the screen: edge 0-1 ends at (0,4) and edge 1-2 starts at (0,8).
      {"corner off screen", 4, 0, -4, 8, 4, 8,
       {"....#", "...##", "..#.#", ".#..#", "#...#", "....#", "....#", "....#", "#####"}},
      {"all left", -30, 0, -1, 50, -9, 399, {"."}},
  };
  for (const Case& c : cases) {
    SetUp();
    draw_wire_triangle(c.x0, c.y0, c.x1, c.y1, c.x2, c.y2, 3);
    const int width = static_cast<int>(c.rows[0].size());
    EXPECT_EQ(picture(width, static_cast<int>(c.rows.size())), expected_picture(c.rows))
        << c.name;
  }
}

}  // namespace
