// Projection and render dispatch: where camera-space points land on the screen, what each
// render mode draws for a triangle and a quadrilateral, the texture frame and shade that
// textured polygons use, list order, and corners far off the screen. Pixels are read back plane
// by plane through the Graphics Controller's Read Map Select.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/pcx.h"
#include "display/planar.h"
#include "display/shade_table.h"
#include "geometry/display_list.h"
#include "geometry/view.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "test_support.h"
#include "program_fixtures.h"
#include "raster/render.h"
#include "raster/texture_source.h"

namespace {

// Pixels (left..left+width-1, top..top+height-1) of page 0, a row a line, each shown as its
// palette index in hex ("." for 0), then how many pixels of the window were painted in all.
std::string picture(int left, int top, int width, int height) {
  const std::vector<uint8_t> window = read_video_window();
  static const char hex[] = "0123456789abcdef";
  std::string s;
  for (int y = top; y < top + height; y++) {
    for (int x = left; x < left + width; x++) {
      const uint8_t p = window[y * SCREEN_WIDTH + x];
      s += p ? std::string{hex[p >> 4], hex[p & 15]} : "..";
      s += ' ';
    }
    s += '\n';
  }
  return s + "painted " + std::to_string(painted_count(window));
}

// The camera-space point that projects exactly onto screen (x, y) at depth 250 with
// view_distance 250.
Point4 on_screen(int x, int y) {
  return {static_cast<float>(x - 160), (200.0f - static_cast<float>(y)) / 2.0f, 250.0f, 1.0f};
}

const int FRAME_TEXEL_0 = 0x10;  // every texel of frame 0
const int FRAME_TEXEL_1 = 0x20;  // every texel of frame 1
// Frame 2 is a ramp: texel (u, v) is u + 2v.

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_planar_page(0);
    restore_shared_values();
    texture_shift = 7;  // rows of 128 texels, as start-up sets it
    // Entry (t, s) is t + s - 32: identity at the unlit shade.
    for (int t = 0; t < SHADE_COLOURS; t++)
      for (int s = 0; s < SHADE_LEVELS; s++)
        shade_table[t * SHADE_LEVELS + s] = (t + s - 32) & 0xFF;
    shade_table_changed();
    make_texture();
    display_count = 0;
  }
  void TearDown() override { bitmap_destroy(&texture); }

  // Cells of 129 x 65 pixels, each image one pixel in from its cell's corner.
  static void make_texture() {
    bitmap_destroy(&texture);
    PcxPicture picture = {};
    ASSERT_EQ(allocate_pcx_pixels(&picture, 320, 200), 1);
    for (int y = 0; y < 200; y++)
      for (int x = 0; x < 320; x++) {
        int texel = x < 129 ? FRAME_TEXEL_0 : FRAME_TEXEL_1;
        if (y >= 65 && x < 129) texel = (x - 1) + 2 * (y - 66);
        picture.pixels[y * 320 + x] = static_cast<uint8_t>(texel);
      }
    bitmap_create(&texture, 0, 0, 128, 64, 0, 0, 0, 0, 0, 0);
    bitmap_grab(&picture, &texture, 0, 0, 0);
    bitmap_grab(&picture, &texture, 1, 1, 0);
    bitmap_grab(&picture, &texture, 2, 0, 1);
    free_pcx_pixels(&picture);
  }

  // Appends a polygon with the given screen corners (3 or 4 of them).
  DisplayPolygon* add_polygon(int mode, int lit_colour, std::vector<std::vector<int>> corners) {
    DisplayPolygon* p = &display_polygons[display_count];
    *p = DisplayPolygon{};
    p->vertex_count = static_cast<int>(corners.size());
    p->colour = 1;
    p->lit_colour = lit_colour;
    p->render_mode = mode;
    for (size_t i = 0; i < corners.size() && i < 4; i++)
      p->points[i] = on_screen(corners[i][0], corners[i][1]);
    display_list[display_count++] = p;
    return p;
  }
};

TEST(Projection, PointsLandWhereTheFocalDistanceAndNearClampPutThem) {
  struct Case {
    float x, y, z;
    int view;
    int sx, sy;
  };
  const Case cases[] = {
      {10, 4, 100, 250, 185, 180},
      {0, 0, 5, 250, 160, 200},       // nearer than 20: projected as if at 20
      {10, 4, -50, 250, 285, 100},    // behind the viewer, too
      {-0.1f, 0, 100, 250, 159, 200}, // 159.75 truncated
      {-100, 0, 39, 250, -481, 200},  // -481.03 truncated toward zero, not clipped here
      {0, -0.7f, 250, 250, 160, 201}, // 201.4
      {10, 4, 100, 100, 170, 192},    // view_distance read at every call
      {1e30f, -1e30f, 20, 250, INT_MAX, INT_MAX},  // saturated, not undefined
      {-3e38f, 3e38f, 25, 250, INT_MIN, INT_MIN},
  };
  for (const Case& c : cases) {
    view_distance = c.view;
    const Point4 p = {c.x, c.y, c.z, 1};
    int sx = 0, sy = 0;
    project_point(&p, &sx, &sy);
    EXPECT_EQ(std::vector<int>({sx, sy}), std::vector<int>({c.sx, c.sy}))
        << "(" << c.x << ", " << c.y << ", " << c.z << ") at distance " << c.view;
  }
}

TEST_F(RenderTest, PlotVerticesSkipsOnlyThePointsOutsideTheScreen) {
  plot_vertices(0, 0, -1, 5, 319, 399, 0x107);
  plot_vertices(320, 5, 5, -1, 5, 400, 7);
  const std::vector<uint8_t> window = read_video_window();
  EXPECT_EQ(window[0], 7);
  EXPECT_EQ(window[399 * SCREEN_WIDTH + 319], 7);
  EXPECT_EQ(painted_count(window), 2);
}

// A 5 x 5 square at (10, 10): corners 0 to 3 clockwise from the top left, split along the
// diagonal from corner 0 to corner 2.
TEST_F(RenderTest, EachModeDrawsItsPrimitiveForTriangleAndQuadrilateral) {
  const std::vector<std::vector<int>> quad = {{10, 10}, {14, 10}, {14, 14}, {10, 14}};
  const std::vector<std::vector<int>> triangle = {{10, 10}, {14, 10}, {14, 14}};
  const std::string dots_quad =
      "0c .. .. .. 0c \n"
      ".. .. .. .. .. \n"
      ".. .. .. .. .. \n"
      ".. .. .. .. .. \n"
      "0c .. .. .. 0c \n"
      "painted 4";
  const std::string dots_triangle =
      "0c .. .. .. 0c \n"
      ".. .. .. .. .. \n"
      ".. .. .. .. .. \n"
      ".. .. .. .. .. \n"
      ".. .. .. .. 0c \n"
      "painted 3";
  const std::string wire_quad =
      "0c 0c 0c 0c 0c \n"
      "0c 0c .. .. 0c \n"
      "0c .. 0c .. 0c \n"
      "0c .. .. 0c 0c \n"
      "0c 0c 0c 0c 0c \n"
      "painted 19";
  const std::string filled_quad =
      "0c 0c 0c 0c 0c \n"
      "0c 0c 0c 0c 0c \n"
      "0c 0c 0c 0c 0c \n"
      "0c 0c 0c 0c 0c \n"
      "0c 0c 0c 0c 0c \n"
      "painted 25";
  const std::string filled_triangle =
      "0c 0c 0c 0c 0c \n"
      ".. 0c 0c 0c 0c \n"
      ".. .. 0c 0c 0c \n"
      ".. .. .. 0c 0c \n"
      ".. .. .. .. 0c \n"
      "painted 15";
  // Modes 5 and 6 draw frame 0's texel 0x10: at shade 32 it stays 0x10; at shade 12 (the
  // lit_colour) it becomes 0x10 + 12 - 32 = 0xfc.
  std::string textured_quad, textured_shaded_quad;
  for (int row = 0; row < 5; row++) {
    textured_quad += "10 10 10 10 10 \n";
    textured_shaded_quad += "fc fc fc fc fc \n";
  }
  textured_quad += "painted 25";
  textured_shaded_quad += "painted 25";

  struct Case {
    int mode;
    bool is_quad;
    std::string expected;
  };
  const Case cases[] = {
      {0, true, dots_quad},        {0, false, dots_triangle},
      {4, true, dots_quad},        {7, true, dots_quad},
      {-1, false, dots_triangle},  {1, true, wire_quad},
      {2, true, filled_quad},      {3, true, filled_quad},
      {3, false, filled_triangle}, {5, true, textured_quad},
      {6, true, textured_shaded_quad},
  };
  for (const Case& c : cases) {
    SetUp();
    add_polygon(c.mode, 12, c.is_quad ? quad : triangle);
    render_display_list();
    EXPECT_EQ(picture(10, 10, 5, 5), c.expected)
        << "mode " << c.mode << (c.is_quad ? " quadrilateral" : " triangle");
  }
}

TEST_F(RenderTest, OnlyAVertexCountOfFourMakesAQuadrilateral) {
  DisplayPolygon* p = add_polygon(2, 12, {{10, 10}, {14, 10}, {14, 14}, {10, 14}});
  p->vertex_count = 5;
  render_display_list();
  EXPECT_EQ(painted_count(read_video_window()), 15);
}

TEST_F(RenderTest, TexturedPolygonsUseTheirFrameAndTheirShade) {
  struct Case {
    int mode, lit_colour, texture_number;
    int pixel;  // -1: nothing drawn
  };
  const Case cases[] = {
      {5, 12, 0, FRAME_TEXEL_0},        // unlit: shade 32 whatever lit_colour holds
      {5, 63, 1, FRAME_TEXEL_1},
      {6, 40, 1, FRAME_TEXEL_1 + 8},    // shaded: lit_colour is the shade
      {6, 0, 0, FRAME_TEXEL_0 - 32 + 256},
      {5, 12, 3, -1},                   // a frame that was never filled
      {5, 12, 32, -1},                  // no such frame
      {6, 12, -1, -1},
  };
  for (const Case& c : cases) {
    SetUp();
    DisplayPolygon* p = add_polygon(c.mode, c.lit_colour, {{10, 10}, {40, 10}, {40, 30}, {10, 30}});
    p->texture_number = c.texture_number;
    render_display_list();
    const std::vector<uint8_t> window = read_video_window();
    if (c.pixel < 0) {
      EXPECT_EQ(painted_count(window), 0) << "frame " << c.texture_number;
    } else {
      EXPECT_EQ(window[20 * SCREEN_WIDTH + 25], c.pixel)
          << "mode " << c.mode << " lit " << c.lit_colour << " frame " << c.texture_number;
      EXPECT_EQ(painted_count(window), 31 * 21);
    }
    EXPECT_EQ(texture.current_frame, c.texture_number);
  }

  // The frame stays as the last textured polygon set it; the next one sets its own.
  SetUp();
  DisplayPolygon* first = add_polygon(5, 0, {{10, 10}, {40, 10}, {40, 30}, {10, 30}});
  first->texture_number = 1;
  DisplayPolygon* second = add_polygon(5, 0, {{50, 10}, {80, 10}, {80, 30}, {50, 30}});
  second->texture_number = 0;
  add_polygon(2, 9, {{100, 10}, {130, 10}, {130, 30}, {100, 30}});
  render_display_list();
  const std::vector<uint8_t> window = read_video_window();
  EXPECT_EQ(window[20 * SCREEN_WIDTH + 25], FRAME_TEXEL_1);
  EXPECT_EQ(window[20 * SCREEN_WIDTH + 65], FRAME_TEXEL_0);
  EXPECT_EQ(texture.current_frame, 0);
}

// A 128 x 64 quad carrying the whole of the ramp frame, corners and texture corners paired as
// the object file gives them; a corner paired with the wrong texture coordinates would mirror
// or shear the ramp.
TEST_F(RenderTest, TextureCoordinatesStayWithTheirCorners) {
  DisplayPolygon* p =
      add_polygon(5, 0, {{100, 100}, {227, 100}, {227, 163}, {100, 163}});
  p->texture_number = 2;
  const int u[4] = {0, 127, 127, 0}, v[4] = {0, 0, 63, 63};
  for (int i = 0; i < 4; i++) p->u[i] = u[i], p->v[i] = v[i];
  render_display_list();
  const std::vector<uint8_t> window = read_video_window();
  std::string wrong;
  for (int y = 102; y <= 161; y += 7)
    for (int x = 102; x <= 225; x += 9) {
      const int expected = (x - 100) + 2 * (y - 100);
      const int actual = window[y * SCREEN_WIDTH + x];
      if (std::abs(actual - expected) > 3)
        wrong += "(" + std::to_string(x) + "," + std::to_string(y) + ") " +
                 std::to_string(actual) + " not about " + std::to_string(expected) + "; ";
    }
  EXPECT_EQ(wrong, "");
}

TEST_F(RenderTest, LaterEntriesPaintOverEarlierOnes) {
  add_polygon(2, 1, {{10, 10}, {30, 10}, {30, 30}, {10, 30}});
  add_polygon(2, 2, {{20, 20}, {40, 20}, {40, 40}, {20, 40}});
  render_display_list();
  std::vector<uint8_t> window = read_video_window();
  EXPECT_EQ(window[15 * SCREEN_WIDTH + 15], 1);
  EXPECT_EQ(window[25 * SCREEN_WIDTH + 25], 2);

  SetUp();
  add_polygon(2, 2, {{20, 20}, {40, 20}, {40, 40}, {20, 40}});
  add_polygon(2, 1, {{10, 10}, {30, 10}, {30, 30}, {10, 30}});
  render_display_list();
  window = read_video_window();
  EXPECT_EQ(window[25 * SCREEN_WIDTH + 25], 1);
  EXPECT_EQ(window[35 * SCREEN_WIDTH + 35], 2);
}

TEST_F(RenderTest, AnEmptyListDrawsNothing) {
  add_polygon(2, 1, {{10, 10}, {30, 10}, {30, 30}, {10, 30}});
  display_count = 0;
  render_display_list();
  EXPECT_EQ(painted_count(read_video_window()), 0);
}

// Vertices near or behind the viewer far to the side project to the ends of the int range;
// every mode must clip them and write nothing outside page 0.
TEST_F(RenderTest, CornersProjectedFarOffTheScreenStayInsideThePage) {
  const Point4 far_corners[4] = {
      {-1e12f, 1e12f, 1, 1}, {1e12f, 1e12f, -5, 1}, {1e12f, -1e12f, 0, 1}, {40, -30, 250, 1}};
  for (int mode = 0; mode <= 6; mode++) {
    SetUp();
    DisplayPolygon* p = add_polygon(mode, 12, {{0, 0}, {0, 0}, {0, 0}, {0, 0}});
    for (int i = 0; i < 4; i++) p->points[i] = far_corners[i];
    render_display_list();
    const std::vector<uint8_t> window = read_video_window();
    int outside = 0;
    for (size_t i = SCREEN_WIDTH * SCREEN_HEIGHT; i < window.size(); i++) outside += window[i] != 0;
    EXPECT_EQ(outside, 0) << "mode " << mode;
  }
}

}  // namespace
