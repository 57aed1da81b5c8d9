// The per-frame object pipeline: the camera matrix, the whole-object rejection, back-face
// culling with flat lighting, the polygon view-volume test, and whole frames of the stages
// feeding the display list.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "display/shade_table.h"
#include "geometry/display_list.h"
#include "geometry/object.h"
#include "geometry/pipeline.h"
#include "geometry/vectors.h"
#include "geometry/view.h"
#include "program_fixtures.h"

namespace {

// The scene as start-up leaves it, and a shade table whose entry (c, k) reads c * 1000 + k, so
// a lit colour shows both the row and the column it came from.
class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    build_trig_tables();
    restore_shared_values();
    near_plane = 50.0f;  // as start-up sets it
    for (int c = 0; c < SHADE_COLOURS; c++)
      for (int k = 0; k < SHADE_LEVELS; k++) shade_table[c * SHADE_LEVELS + k] = c * 1000 + k;
    shade_table_changed();
    build_camera_matrix();
  }
};

Point4 scaled(const Point4& v, float s) { return Point4{v.x * s, v.y * s, v.z * s, 0}; }
Point4 added(const Point4& a, const Point4& b) {
  return Point4{a.x + b.x, a.y + b.y, a.z + b.z, 0};
}

Point4 at(float x, float y, float z) { return Point4{x, y, z, 1}; }

struct Corners {
  Point4 p[3];
};

// A triangle whose normal (b x a) points along the unit vector n with length 100, placed on
// the far side of the origin from n so that the camera at the origin sees its front.
Corners facing(const Point4& n) {
  Point4 a = {n.y, -n.x, 0, 0};
  a = scaled(a, 10.0f / std::sqrt(a.x * a.x + a.y * a.y));
  Point4 b;
  vector_cross(&a, &n, &b);
  const Point4 p0 = scaled(n, -200.0f);
  return Corners{{p0, added(p0, a), added(p0, b)}};
}

// An object at the origin holding polygon 0 only, with the given corners in order.
void one_polygon(SceneObject* object, const Point4* corners, int count, int mode, int colour) {
  *object = SceneObject();
  object->active = 1;
  object->vertex_count = count;
  object->polygon_count = 1;
  ObjectPolygon* polygon = &object->polygons[0];
  polygon->vertex_count = count;
  for (int k = 0; k < count; k++) {
    object->vertices[k] = corners[k];
    polygon->indices[k] = k;
  }
  polygon->render_mode = mode;
  polygon->colour = colour;
  polygon->normal_length = 100.0f;  // every non-degenerate fixture triangle has legs of 10
}

TEST_F(PipelineTest, CameraMatrixMovesThenTurnsTheWorldAgainstTheCamera) {
  struct Case {
    const char* name;
    Point4 camera;
    int angles[3];
    Point4 world, expected;
  };
  const Case cases[] = {
      {"translation only", {10, 20, 30, 1}, {0, 0, 0}, {15, 25, 335, 1}, {5, 5, 305, 0}},
      {"turned 90 about y after the move", {50, 0, 0, 1}, {0, 90, 0}, {150, 0, 0, 1},
       {0, 0, 100, 0}},
      {"turned 90 about x", {0, 0, 0, 1}, {90, 0, 0}, {0, 0, 100, 1}, {0, 100, 0, 0}},
      {"turned 90 about z", {0, 0, 0, 1}, {0, 0, 90}, {100, 0, 50, 1}, {0, -100, 50, 0}},
      {"x turn applied before y turn", {0, 0, 0, 1}, {90, 90, 0}, {0, 0, 100, 1},
       {0, 100, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera_pos = c.camera;
    for (int i = 0; i < 3; i++) camera_angles[i] = c.angles[i];
    build_camera_matrix();
    Point4 out;
    vector_times_matrix(&c.world, &camera_matrix, &out);
    EXPECT_NEAR(out.x, c.expected.x, 1e-3);
    EXPECT_NEAR(out.y, c.expected.y, 1e-3);
    EXPECT_NEAR(out.z, c.expected.z, 1e-3);
  }
}

TEST_F(PipelineTest, ObjectRejectionTestsTheBoundingSphereStrictly) {
  const float r = 17.3205f;  // a cube of side 20; far_plane + r is not exact in single precision
  struct Case {
    const char* name;
    Point4 camera;
    ObjectPosition position;
    int active, mode, rejected;
  };
  const Case cases[] = {
      {"inactive", {0, 0, 0, 1}, {0, 0, 300}, 0, 1, 1},
      {"in the middle of the view", {0, 0, 0, 1}, {0, 0, 300}, 1, 1, 0},
      {"touching the far plane", {0, 0, 0, 1}, {0, 0, 3000.0f + r}, 1, 1, 0},
      {"one beyond the far plane", {0, 0, 0, 1}, {0, 0, 3000.0f + r + 1}, 1, 1, 1},
      {"touching the near plane", {0, 0, 0, 1}, {0, 0, 50.0f - r}, 1, 1, 0},
      {"one before the near plane", {0, 0, 0, 1}, {0, 0, 50.0f - r - 1}, 1, 1, 1},
      {"touching the right plane", {0, 0, 0, 1}, {160.0f + r, 0, 250}, 1, 1, 0},
      {"one right of the right plane", {0, 0, 0, 1}, {161.0f + r, 0, 250}, 1, 1, 1},
      {"one left of the left plane", {0, 0, 0, 1}, {-161.0f - r, 0, 250}, 1, 1, 1},
      {"touching the top plane (200, not 100)", {0, 0, 0, 1}, {0, 200.0f + r, 250}, 1, 1, 0},
      {"one above the top plane", {0, 0, 0, 1}, {0, 201.0f + r, 250}, 1, 1, 1},
      {"one below the bottom plane", {0, 0, 0, 1}, {0, -201.0f - r, 250}, 1, 1, 1},
      {"mode 0 ignores the side planes", {0, 0, 0, 1}, {1000, 0, 250}, 1, 0, 0},
      {"mode 0 still tests the far plane", {0, 0, 0, 1}, {0, 0, 4000}, 1, 0, 1},
      {"camera far behind", {0, 0, -3000, 1}, {0, 0, 300}, 1, 1, 1},
      {"camera moved aside", {500, 0, 0, 1}, {0, 0, 250}, 1, 1, 1},
  };
  for (const Case& c : cases) {
    camera_pos = c.camera;
    build_camera_matrix();
    SceneObject object = {};
    object.active = c.active;
    object.position = c.position;
    object.bounding_radius = r;
    EXPECT_EQ(cull_object(&object, c.mode), c.rejected) << c.name;
  }
}

TEST_F(PipelineTest, BackFacesAreDroppedAndTheRestLit) {
  const Corners front = {{{0, 0, 100, 1}, {10, 0, 100, 1}, {0, 10, 100, 1}}};  // CCW as seen
  const Corners back = {{front.p[0], front.p[2], front.p[1]}};
  const Corners edge_on = {{{0, 0, 100, 1}, {10, 0, 100, 1}, {0, 0, 110, 1}}};  // plane y = 0
  const Corners on_a_line = {{{0, 0, 100, 1}, {10, 0, 100, 1}, {20, 0, 100, 1}}};
  const Corners toward_light = facing(light_dir);
  const Corners away_from_light = facing(scaled(light_dir, -1.0f));
  // The front triangle's normal (0, 0, -100) gives d = 11.3369: 63 * 0.113369 + 3 = 10.14.
  // A lit colour of -1 is the mark left before the call: not visible, not lit.
  struct Case {
    const char* name;
    const Corners* corners;
    int mode, colour;
    float ambient;
    int visible, lit;
  };
  const Case cases[] = {
      {"front, constant", &front, 2, 16, 3, 1, 16},
      {"back, constant", &back, 2, 16, 3, 0, -1},
      {"edge-on, flat", &edge_on, 3, 16, 3, 0, -1},
      {"collinear, constant", &on_a_line, 2, 16, 3, 0, -1},
      {"collinear, vertices: drawn, colour - 15", &on_a_line, 0, 10, 3, 1, -5},
      {"back, wireframe: drawn, colour - 15", &back, 1, 15, 3, 1, 0},
      {"front, flat", &front, 3, 16, 3, 1, 16010},
      {"front, mode 4 lit as flat", &front, 4, 16, 3, 1, 16010},
      {"front, textured: a shade like flat", &front, 5, 159, 3, 1, 159010},
      {"front, textured and shaded: the intensity", &front, 6, 159, 3, 1, 10},
      {"squarely lit: 66 clamps to 63", &toward_light, 3, 16, 3, 1, 16063},
      {"facing away from the light: ambient", &away_from_light, 3, 16, 3, 1, 16003},
      {"facing away, textured and shaded", &away_from_light, 6, 159, 3, 1, 3},
      {"ambient beyond the table", &away_from_light, 3, 16, 100, 1, 16063},
      {"ambient below the table", &away_from_light, 3, 16, -10, 1, 16000},
      {"colour beyond the table", &front, 3, 300, 3, 1, 255010},
      {"colour below the table", &front, 3, -4, 3, 1, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ambient_light = c.ambient;
    SceneObject object;
    one_polygon(&object, c.corners->p, 3, c.mode, c.colour);
    transform_to_world(&object);
    object.polygons[0].visible = -1;
    object.polygons[0].lit_colour = -1;
    cull_and_light(&object);
    EXPECT_EQ(object.polygons[0].visible, c.visible);
    EXPECT_EQ(object.polygons[0].lit_colour, c.lit);
  }
}

TEST_F(PipelineTest, PolygonsWhollyOutsideTheViewVolumeAreClipped) {
  // Corner 3 is used only by quadrilaterals; a two-vertex polygon must not reach corner 2,
  // which lies inside the view here.
  struct Case {
    const char* name;
    int mode, count;
    Point4 p[4];
    int clipped;
  };
  const Point4 inside = {0, 0, 250, 1};
  const Case cases[] = {
      {"all at z 40, before near 50", 1, 3, {at(0, 0, 40), at(10, 0, 40), at(0, 10, 40)}, 1},
      {"one corner at z 60", 1, 3, {at(0, 0, 60), at(10, 0, 40), at(0, 10, 40)}, 0},
      {"all on the near plane", 1, 3, {at(0, 0, 50), at(10, 0, 50), at(0, 10, 50)}, 1},
      {"beyond or on the far plane", 1, 3, {at(0, 0, 3000), at(10, 0, 3500), at(0, 10, 4000)}, 1},
      {"one corner before the far plane", 1, 3,
       {at(0, 0, 2999), at(10, 0, 3500), at(0, 10, 4000)}, 0},
      {"large, left of the left plane", 1, 3,
       {at(-161, 0, 250), at(-5000, -3000, 1000), at(-2000, 4000, 2000)}, 1},
      {"one inside, two far left", 1, 3, {inside, at(-5000, 0, 250), at(-5000, 100, 260)}, 0},
      {"on the left plane at each depth", 1, 3,
       {at(-160, 0, 250), at(-320, 10, 500), at(-160, 20, 250)}, 1},
      {"right of the right plane", 1, 3, {at(160, 0, 250), at(400, 0, 500), at(170, 50, 250)}, 1},
      {"below the bottom plane", 1, 3, {at(0, -200, 250), at(10, -201, 250), at(0, -300, 250)}, 1},
      {"above the top plane", 1, 3, {at(0, 200, 250), at(10, 250, 250), at(0, 300, 250)}, 1},
      {"quad with its fourth corner inside", 1, 4,
       {at(-161, 0, 250), at(-5000, 0, 250), at(-5000, 100, 260), inside}, 0},
      {"triangle: a fourth corner is ignored", 1, 3,
       {at(-161, 0, 250), at(-5000, 0, 250), at(-5000, 100, 260), inside}, 1},
      {"two-vertex line left of the view", 1, 2,
       {at(-300, 0, 250), at(-400, 0, 250), inside, inside}, 1},
      {"mode 0: all at z 40", 0, 3, {at(0, 0, 40), at(10, 0, 40), at(0, 10, 40)}, 1},
      {"mode 0: on the near plane is inside", 0, 3,
       {at(0, 0, 50), at(10, 0, 50), at(0, 10, 50)}, 0},
      {"mode 0: all beyond far", 0, 3, {at(0, 0, 3001), at(10, 0, 3001), at(0, 10, 3001)}, 1},
      {"mode 0: on the far plane is inside", 0, 3,
       {at(0, 0, 3000), at(10, 0, 3000), at(0, 10, 3000)}, 0},
      {"mode 0: side planes not tested", 0, 3,
       {at(-5000, 0, 250), at(-5000, 10, 250), at(-5000, 0, 260)}, 0},
  };
  for (const Case& c : cases) {
    SceneObject object = {};
    object.vertex_count = 4;
    object.polygon_count = 1;
    ObjectPolygon* polygon = &object.polygons[0];
    polygon->vertex_count = c.count;
    for (int k = 0; k < 4; k++) {
      object.camera_vertices[k] = c.p[k];
      polygon->indices[k] = k;
    }
    clip_polygons(&object, c.mode);
    EXPECT_EQ(polygon->clipped, c.clipped) << c.name;
  }
}

TEST_F(PipelineTest, ShortPolygonsAreDegenerateTriangles) {
  // A two-vertex polygon whose unused index slot names a vertex off to the side: a stage that
  // read the slot would see a real triangle facing the camera.
  const Point4 corners[3] = {{0, 0, 100, 1}, {10, 0, 100, 1}, {0, 10, 100, 1}};
  for (int mode : {1, 3}) {
    SCOPED_TRACE(mode);
    SceneObject object;
    one_polygon(&object, corners, 3, mode, 16);
    object.polygons[0].vertex_count = 2;
    transform_to_world(&object);
    cull_and_light(&object);
    transform_to_camera(&object);
    clip_polygons(&object, 1);
    add_to_display_list(nullptr, 0);
    add_to_display_list(&object, 1);
    if (mode == 3) {
      EXPECT_EQ(object.polygons[0].visible, 0) << "degenerate: no normal";
      EXPECT_EQ(display_count, 0);
      continue;
    }
    ASSERT_EQ(display_count, 1) << "drawn as a line in wireframe";
    const DisplayPolygon* entry = display_list[0];
    EXPECT_EQ(entry->vertex_count, 3);
    EXPECT_EQ(entry->points[2].x, 10.0f) << "the missing corner repeats the last vertex";
    EXPECT_EQ(entry->points[2].y, 0.0f);
  }
}

// Two front-facing panels 2000 apart and, behind the first, a panel facing away; the object
// stands at (0, 0, 300), and its radius covers all three.
class PanelFrame : public PipelineTest {
 protected:
  SceneObject object;

  void SetUp() override {
    PipelineTest::SetUp();
    object = SceneObject();
    object.active = 1;
    const float centres[3] = {0, -2000, 0};
    const float depths[3] = {0, 0, 20};
    for (int p = 0; p < 3; p++) {
      const float cx = centres[p], z = depths[p];
      // Counter-clockwise as seen from the origin, except the third, which runs the other way.
      const Point4 quad[4] = {{cx - 10, -10, z, 1}, {cx + 10, -10, z, 1}, {cx + 10, 10, z, 1},
                              {cx - 10, 10, z, 1}};
      ObjectPolygon* polygon = &object.polygons[p];
      polygon->vertex_count = 4;
      polygon->colour = 16 + p;
      polygon->render_mode = RENDER_CONSTANT;
      polygon->normal_length = 400;
      for (int k = 0; k < 4; k++) {
        const int from = p == 2 ? 3 - k : k;
        object.vertices[4 * p + k] = quad[from];
        polygon->indices[k] = 4 * p + k;
      }
    }
    object.vertex_count = 12;
    object.polygon_count = 3;
    object.bounding_radius = 2100;
    object.position = ObjectPosition{0, 0, 300};
  }

  // One frame of the stages for this object: the colours of the listed polygons, in order.
  std::vector<int> frame() {
    build_camera_matrix();
    add_to_display_list(nullptr, 0);
    if (!cull_object(&object, 1)) {
      transform_to_world(&object);
      cull_and_light(&object);
      transform_to_camera(&object);
      clip_polygons(&object, 1);
      add_to_display_list(&object, 1);
    }
    sort_display_list();
    std::vector<int> colours;
    for (int i = 0; i < display_count; i++) colours.push_back(display_list[i]->colour);
    return colours;
  }
};

TEST_F(PanelFrame, OnlyFacingPolygonsInsideTheViewReachTheList) {
  EXPECT_EQ(frame(), (std::vector<int>{16}));
  const DisplayPolygon* entry = display_list[0];
  EXPECT_EQ(entry->points[0].x, -10.0f);
  EXPECT_EQ(entry->points[0].z, 300.0f) << "camera space";

  for (int p = 0; p < 3; p++) object.polygons[p].render_mode = RENDER_WIREFRAME;
  EXPECT_EQ(frame(), (std::vector<int>{18, 16})) << "wireframe keeps back faces, far first";
}

TEST_F(PanelFrame, EveryFrameConsidersEachPolygonAfresh) {
  EXPECT_EQ(frame(), (std::vector<int>{16}));
  camera_pos.x = -2000;  // now the second panel is in view and the first is clipped
  EXPECT_EQ(frame(), (std::vector<int>{17}));
  camera_pos.x = 0;
  EXPECT_EQ(frame(), (std::vector<int>{16}));

  object.active = 0;
  EXPECT_EQ(frame(), (std::vector<int>{})) << "an inactive object adds nothing";
  object.active = 1;
  object.position.z = 5200;
  EXPECT_EQ(frame(), (std::vector<int>{})) << "an object beyond the far plane adds nothing";
}

}  // namespace
