// The frame inspector's model on small scenes whose answers are known by hand: pixel
// histories and overdraw of two overlapping polygons, the last write of every pixel against
// the page in every render mode, back faces and the near plane, the list's depth keys in the
// sort's order, and that recording changes no pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "demo/inspect_taps.h"
#include "display/pcx.h"
#include "display/planar.h"
#include "display/shade_table.h"
#include "geometry/display_list.h"
#include "geometry/pipeline.h"
#include "geometry/view.h"
#include "inspect/inspect.h"
#include "program_fixtures.h"
#include "raster/render.h"
#include "raster/texture_source.h"
#include "test_support.h"

namespace {

// The camera-space point that projects onto screen (x, y) at depth z (view distance 250).
Point4 at_screen(int x, int y, float z) {
  return {static_cast<float>(x - 160) * z / 250.0f, (200.0f - static_cast<float>(y)) * z / 500.0f,
          z, 1.0f};
}

class InspectModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inspect_reset();
    start_planar_page(0);
    restore_shared_values();
    build_trig_tables();
    texture_shift = 7;
    for (int t = 0; t < SHADE_COLOURS; t++)
      for (int s = 0; s < SHADE_LEVELS; s++)
        shade_table[t * SHADE_LEVELS + s] = (t + s - 32) & 0xFF;
    shade_table_changed();
    make_texture();
    display_count = 0;
  }
  void TearDown() override {
    inspect_reset();
    bitmap_destroy(&texture);
  }

  // Frame 0 a ramp (texel (u, v) is u + 2v), frame 1 all 0x20.
  static void make_texture() {
    bitmap_destroy(&texture);
    PcxPicture picture = {};
    ASSERT_EQ(allocate_pcx_pixels(&picture, 320, 200), 1);
    for (int y = 0; y < 200; y++)
      for (int x = 0; x < 320; x++)
        picture.pixels[y * 320 + x] = static_cast<uint8_t>(x < 129 ? (x - 1) + 2 * (y - 1) : 0x20);
    bitmap_create(&texture, 0, 0, 128, 64, 0, 0, 0, 0, 0, 0);
    bitmap_grab(&picture, &texture, 0, 0, 0);
    bitmap_grab(&picture, &texture, 1, 1, 0);
    free_pcx_pixels(&picture);
  }

  void add_polygon(int mode, int lit_colour, float z, std::vector<std::vector<int>> corners) {
    DisplayPolygon* p = &display_polygons[display_count];
    *p = DisplayPolygon{};
    p->vertex_count = static_cast<int>(corners.size());
    p->colour = lit_colour;
    p->lit_colour = lit_colour;
    p->render_mode = mode;
    for (size_t i = 0; i < corners.size(); i++) {
      p->points[i] = at_screen(corners[i][0], corners[i][1], z);
      p->u[i] = corners[i][0] % 128;
      p->v[i] = corners[i][1] % 64;
    }
    display_list[display_count++] = p;
  }

  // Sorts and draws the list as one recorded frame; the record.
  InspectFrame record_frame() {
    inspect_set_wanted(true);
    inspect_frame_begin(0);
    inspect_stage(STAGE_SORT);
    sort_display_list();
    inspect_stage(STAGE_FILL);
    render_display_list();
    inspect_frame_end();
    InspectFrame frame;
    EXPECT_TRUE(inspect_latest(&frame));
    return frame;
  }
};

// Far triangle A (colour 5, depth 400) and near triangle B (colour 9, depth 300) overlap.
TEST_F(InspectModelTest, TwoOverlappingPolygonsGiveTheirHistoriesAndOverdraw) {
  add_polygon(RENDER_CONSTANT, 9, 300, {{20, 20}, {60, 20}, {20, 60}});  // appended first
  add_polygon(RENDER_CONSTANT, 5, 400, {{10, 10}, {50, 10}, {10, 50}});
  const InspectFrame frame = record_frame();
  ASSERT_EQ(frame.rows.size(), 2u);
  EXPECT_EQ(frame.rows[0].colour, 5) << "the farther polygon is drawn first";
  EXPECT_EQ(frame.rows[1].colour, 9);

  std::vector<uint16_t> overdraw;
  inspect_overdraw(&frame, &overdraw);
  struct Case {
    int x, y;
    std::vector<int> colours;  // of the writes at the pixel, in order
  };
  const Case cases[] = {
      {15, 15, {5}},     // A only
      {25, 25, {5, 9}},  // both: A, then B over it
      {35, 35, {9}},     // B only
      {5, 5, {}},        // neither
      {200, 300, {}},
  };
  for (const Case& c : cases) {
    std::vector<int> history;
    inspect_pixel_history(&frame, c.x, c.y, &history);
    std::vector<int> colours;
    for (int w : history) colours.push_back(frame.writes[w].colour);
    EXPECT_EQ(colours, c.colours) << "pixel (" << c.x << ", " << c.y << ")";
    EXPECT_EQ(overdraw[c.y * INSPECT_WIDTH + c.x], c.colours.size());
    for (size_t k = 0; k < history.size(); k++)
      EXPECT_FALSE(inspect_write_behind_earlier(&frame, history, k)) << "drawn far to near";
  }
  // Counted per row: every write, and the pixels each still shows.
  const std::vector<uint8_t> page = read_page_pixels(draw_page);
  int showing_a = 0, showing_b = 0;
  for (uint8_t p : page) showing_a += p == 5, showing_b += p == 9;
  EXPECT_EQ(frame.rows[0].pixels_showing, showing_a);
  EXPECT_EQ(frame.rows[1].pixels_showing, showing_b);
  EXPECT_GT(frame.rows[0].pixels_written, showing_a) << "part of A is under B";
  EXPECT_EQ(frame.rows[1].pixels_written, showing_b);
  EXPECT_EQ(frame.writes.size(),
            static_cast<size_t>(frame.rows[0].pixels_written + frame.rows[1].pixels_written));
}

// A nearer polygon drawn first and a farther one over it: the later write is marked.
TEST_F(InspectModelTest, AFartherWriteOverANearerOneIsMarked) {
  add_polygon(RENDER_CONSTANT, 9, 300, {{20, 20}, {60, 20}, {20, 60}});
  add_polygon(RENDER_CONSTANT, 5, 400, {{10, 10}, {50, 10}, {10, 50}});
  inspect_set_wanted(true);
  inspect_frame_begin(0);
  render_display_list();  // unsorted: near first
  inspect_frame_end();
  InspectFrame frame;
  ASSERT_TRUE(inspect_latest(&frame));
  std::vector<int> history;
  inspect_pixel_history(&frame, 25, 25, &history);
  ASSERT_EQ(history.size(), 2u);
  EXPECT_FALSE(inspect_write_behind_earlier(&frame, history, 0));
  EXPECT_TRUE(inspect_write_behind_earlier(&frame, history, 1));
}

// Every mode, a triangle and a quadrilateral over each other: the model's last write of each
// pixel is the page's colour number, and the page is the same as without recording.
TEST_F(InspectModelTest, TheLastWriteOfEveryPixelIsThePagesColourInEveryMode) {
  const int modes[] = {RENDER_VERTICES, RENDER_WIREFRAME, RENDER_CONSTANT, RENDER_FLAT,
                       RENDER_TEXTURED, RENDER_TEXTURED_SHADED};
  for (int mode : modes) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    auto scene = [&] {
      start_planar_page(0);
      display_count = 0;
      const int colour = mode == RENDER_TEXTURED_SHADED ? 40 : 0x37;
      add_polygon(mode, colour, 500, {{5, 7}, {300, 30}, {250, 390}, {12, 300}});
      add_polygon(mode, colour + 3, 300, {{100, -50}, {340, 200}, {60, 420}});
    };
    scene();
    inspect_set_wanted(false);
    sort_display_list();
    render_display_list();
    const std::vector<uint8_t> unrecorded = read_page_pixels(draw_page);

    scene();
    const InspectFrame frame = record_frame();
    const std::vector<uint8_t> page = read_page_pixels(draw_page);
    EXPECT_TRUE(page == unrecorded) << "recording changed the picture";
    std::vector<uint8_t> final_page;
    inspect_final_page(&frame, &final_page);
    int differing = 0;
    for (size_t i = 0; i < page.size(); i++) differing += final_page[i] != page[i];
    EXPECT_EQ(differing, 0);
    EXPECT_GT(painted_count(page), 0);
    for (const InspectWrite& w : frame.writes) {
      ASSERT_GE(w.row, 0);
      const bool textured = mode == RENDER_TEXTURED || mode == RENDER_TEXTURED_SHADED;
      EXPECT_EQ(w.u >= 0, textured);
      if (textured) {
        EXPECT_EQ(w.shade, mode == RENDER_TEXTURED ? 32 : frame.rows[w.row].lit_colour);
      }
    }
  }
}

TEST_F(InspectModelTest, NothingIsRecordedUnlessWanted) {
  add_polygon(RENDER_CONSTANT, 5, 400, {{10, 10}, {50, 10}, {10, 50}});
  inspect_frame_begin(0);
  EXPECT_FALSE(inspect_recording);
  render_display_list();
  inspect_frame_end();
  InspectFrame frame;
  EXPECT_FALSE(inspect_latest(&frame));
}

// The pipeline's rejections, from one object through the frame loop's stages.
class InspectSceneTest : public InspectModelTest {
 protected:
  SceneObject object;

  void SetUp() override {
    InspectModelTest::SetUp();
    near_plane = 50.0f;  // as start-up sets it
    object = SceneObject();
    object.active = 1;
    object.id = 0;
    object.bounding_radius = 100;
    object.position = ObjectPosition{0, 0, 300};
  }

  // Adds a polygon of the given object-space corners.
  void add(std::vector<Point4> corners, int mode = RENDER_CONSTANT) {
    ObjectPolygon* polygon = &object.polygons[object.polygon_count++];
    polygon->vertex_count = static_cast<int>(corners.size());
    polygon->render_mode = mode;
    polygon->colour = 20 + object.polygon_count;
    polygon->normal_length = 400;
    for (size_t k = 0; k < corners.size(); k++) {
      object.vertices[object.vertex_count] = corners[k];
      polygon->indices[k] = object.vertex_count++;
    }
  }

  InspectFrame frame() {
    inspect_set_wanted(true);
    inspect_frame_begin(0);
    build_camera_matrix();
    add_to_display_list(nullptr, 0);
    if (cull_object(&object, 1) != 0) {
      inspect_note_object_rejected(&object);
    } else {
      transform_to_world(&object);
      cull_and_light(&object);
      transform_to_camera(&object);
      clip_polygons(&object, 1);
      inspect_note_object(&object);
      add_to_display_list(&object, 1);
    }
    sort_display_list();
    render_display_list();
    inspect_frame_end();
    InspectFrame f;
    EXPECT_TRUE(inspect_latest(&f));
    return f;
  }
};

// A cube of side 40 in front of the camera: the near face is listed; the far face and the four
// sides, which the camera sees from inside their planes, are culled as back faces.
TEST_F(InspectSceneTest, ACubesFacesTurnedAwayAreListedAsCulled) {
  const float s = 20;
  auto v = [&](int bits) {
    return Point4{bits & 1 ? s : -s, bits & 2 ? s : -s, bits & 4 ? s : -s, 1};
  };
  // Faces by corner bits, counter-clockwise seen from outside the cube.
  const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 2, 6, 4},
                           {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}};
  for (const auto& f : faces) add({v(f[0]), v(f[1]), v(f[2]), v(f[3])});
  const InspectFrame f = frame();
  ASSERT_EQ(f.rows.size(), 1u);
  EXPECT_EQ(f.rows[0].polygon, 0) << "the near face";
  EXPECT_EQ(f.rows[0].object, 0);
  EXPECT_EQ(f.rows[0].corners.world[0].z, 280.0f);
  EXPECT_EQ(f.rows[0].corners.object_space[0].z, -20.0f);
  std::vector<int> culled;
  for (const InspectRejected& r : f.rejected) {
    EXPECT_EQ(r.reason, REJECT_BACK_FACE) << "polygon " << r.polygon;
    culled.push_back(r.polygon);
  }
  EXPECT_EQ(culled, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_GT(f.rows[0].pixels_showing, 0);
}

// The program does not cut polygons at the near plane: one that crosses it is drawn with its
// near corners projected at the projection's clamp depth; one wholly before it is dropped.
TEST_F(InspectSceneTest, PolygonsAtTheNearPlaneAreListedWithTheirCorners) {
  object.position = ObjectPosition{0, 0, 0};
  object.bounding_radius = 1000;
  // The floor below the eye, from depth 10 to depth 400; a panel at depth 400; a small
  // triangle wholly before the near plane (50).
  add({{-40, -30, 10, 1}, {40, -30, 10, 1}, {40, -30, 400, 1}, {-40, -30, 400, 1}});
  add({{-40, -30, 400, 1}, {40, -30, 400, 1}, {0, 30, 400, 1}});
  add({{-10, -10, 20, 1}, {10, -10, 20, 1}, {0, 10, 30, 1}});
  const InspectFrame f = frame();

  std::vector<int> listed;
  for (const InspectRow& r : f.rows) listed.push_back(r.polygon);
  ASSERT_EQ(listed, (std::vector<int>{1, 0})) << "the panel's depth key is the larger";
  const InspectRow& floor = f.rows[1];
  EXPECT_TRUE(floor.near_crossing);
  EXPECT_FALSE(f.rows[0].near_crossing);
  EXPECT_EQ(floor.corners.camera[0].z, 10.0f) << "the corner before the plane, as it is";
  // Projected as if at depth 20: x = -40 * 250 / 20 + 160, y = 200 + 60 * 250 / 20.
  EXPECT_EQ(floor.corners.screen_x[0], -340);
  EXPECT_EQ(floor.corners.screen_y[0], 950);
  EXPECT_NEAR(floor.depth, 205.0, 1e-3);
  ASSERT_EQ(f.rejected.size(), 1u);
  EXPECT_EQ(f.rejected[0].polygon, 2);
  EXPECT_EQ(f.rejected[0].reason, REJECT_NEAR);
  EXPECT_EQ(f.rejected[0].corners.camera[2].z, 30.0f);
}

TEST_F(InspectSceneTest, AnObjectOutsideTheViewIsListedAsRejectedWhole) {
  add({{-10, -10, 0, 1}, {10, -10, 0, 1}, {0, 10, 0, 1}});
  object.position = ObjectPosition{0, 0, -500};
  const InspectFrame f = frame();
  EXPECT_TRUE(f.rows.empty());
  ASSERT_EQ(f.rejected.size(), 1u);
  EXPECT_EQ(f.rejected[0].reason, REJECT_OBJECT);
}

TEST_F(InspectModelTest, StagesAndPortsAreRecordedInOrder) {
  add_polygon(RENDER_CONSTANT, 5, 400, {{10, 10}, {14, 10}, {10, 14}});
  const InspectFrame frame = record_frame();
  ASSERT_EQ(frame.stages.size(), 3u);
  EXPECT_EQ(frame.stages[0].stage, STAGE_WAIT);
  EXPECT_EQ(frame.stages[1].stage, STAGE_SORT);
  EXPECT_EQ(frame.stages[2].stage, STAGE_FILL);
  // The ports come from the machine's watcher, which the host wires; here nobody did.
  EXPECT_TRUE(frame.ports.empty());
  // One column run a column, left to right, covering exactly the writes.
  size_t rows = 0;
  for (size_t i = 0; i < frame.columns.size(); i++) {
    EXPECT_EQ(frame.columns[i].x, 10 + static_cast<int>(i));
    rows += frame.columns[i].bottom - frame.columns[i].top + 1;
  }
  EXPECT_GE(frame.columns.size(), 4u);
  EXPECT_EQ(rows, frame.writes.size());
}

}  // namespace
