// Scene motion and the frame loop's key handling: travel and its truncation, the travel
// direction, saving and restoring the vertices, the mode, texture, c and rotation keys with the
// angle wrap, the travel keys and the flame's flicker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/demo.h"
#include "demo/frame_keys.h"
#include "demo/scene.h"
#include "devices/frame_timer.h"
#include "devices/keyboard.h"
#include "geometry/rotation.h"
#include "geometry/vectors.h"
#include "geometry/view.h"
#include "machine/machine.h"
#include "program_fixtures.h"
#include "raster/texture_source.h"

namespace {

// Both objects small and known, at home, the camera at the origin, no key held.
class SceneTest : public ::testing::Test {
 protected:
  // The scene lives in globals that outlast a test, so each one is put back to a known value here.
  // The order matters: the vertices must be filled in before save_object_vertices copies them, and
  // the angles and the mode must be set after restore_shared_values, which leaves object_angles at
  // (1, 0, 0) and rotation_mode at 0.
  void SetUp() override {
    MachineConfig config;
    machine_reset(&config);
    build_trig_tables();
    for (auto& key : key_down) key.store(0);
    // A value-initialized object has zeros throughout, backups included; the check that w is not
    // copied relies on that.
    cube_object = SceneObject();
    flame_object = SceneObject();
    cube_object.vertex_count = 13;
    // x and y differ from vertex to vertex, so a copy from the wrong index shows up in a
    // comparison.
    for (int i = 0; i < 13; i++) {
      cube_object.vertices[i] = Point4{static_cast<float>(i), static_cast<float>(-i), 1.5f, 1.0f};
    }
    // update_travel_dir reads this vertex. With z at 60, one tick of travel is 0.3 * 60 = 18
    // units.
    cube_object.vertices[12] = Point4{0, 0, 60, 1};
    flame_object.vertex_count = 2;
    flame_object.vertices[0] = Point4{1, 2, 3, 1};
    flame_object.vertices[1] = Point4{-4, -5, -6, 1};
    cube_object.active = flame_object.active = 1;
    // Absolute rotation and the c key both start from these backups.
    save_object_vertices();
    set_object_position(&cube_object, 0, 0, OBJECT_HOME_Z);
    set_object_position(&flame_object, 0, 0, OBJECT_HOME_Z);
    restore_shared_values();
    for (int k = 0; k < 3; k++) object_angles[k] = 0;
    rotation_mode = 1;
    // The two counters are cleared together, so the first frame of a test sees only the ticks that
    // ticks_pass adds.
    tick_count.store(0);
    last_tick_count = 0;
  }
  // The keys are global, and a test that stops at a failed ASSERT may still hold one down.
  void TearDown() override {
    for (auto& key : key_down) key.store(0);
  }
  // Gives the cube polygons a mode and a texture that the key tests then change, so an untouched
  // polygon can be told from a changed one. A count of 0 leaves the cube without polygons.
  void set_polygons(int count) {
    cube_object.polygon_count = count;
    for (int i = 0; i < count; i++) {
      cube_object.polygons[i].render_mode = RENDER_WIREFRAME;
      cube_object.polygons[i].texture_number = 1;
    }
    flame_object.polygon_count = 3;
    for (int i = 0; i < 3; i++) flame_object.polygons[i].render_mode = RENDER_FLAT;
  }
  // The ticks the next ticks_elapsed will report.
  void ticks_pass(int ticks) { tick_count.store(last_tick_count + ticks); }
};

// Exact comparison is right here because travel moves by whole units, which a float of this size
// holds without rounding.
void expect_position(const ObjectPosition& p, float x, float y, float z, const char* what) {
  EXPECT_EQ(p.x, x) << what;
  EXPECT_EQ(p.y, y) << what;
  EXPECT_EQ(p.z, z) << what;
}

// The parameter block at load, wherever each value is declared, and the test helper that puts
// it back after a test has changed it.
TEST(SceneParameters, StartAtTheirValuesAtLoad) {
  // 7 is not the load value of any of these, so a value that restore_shared_values misses stays
  // visible.
  for (int k = 0; k < 3; k++) object_angles[k] = travel_dir[k] = camera_angles[k] = 7;
  angles_changed = rotation_mode = texture_shift = view_distance = frame_ticks = 7;
  camera_pos = light_dir = Point4{7, 7, 7, 7};
  ambient_light = near_plane = far_plane = screen_height_f = 7;

  restore_shared_values();

  EXPECT_EQ(std::vector<int>(object_angles, object_angles + 3), std::vector<int>({1, 0, 0}));
  EXPECT_EQ(std::vector<int>(travel_dir, travel_dir + 3), std::vector<int>({0, 0, 0}));
  EXPECT_EQ(std::vector<int>(camera_angles, camera_angles + 3), std::vector<int>({0, 0, 0}));
  EXPECT_EQ(std::vector<float>({camera_pos.x, camera_pos.y, camera_pos.z, camera_pos.w}),
            std::vector<float>({0, 0, 0, 1}));
  // The light direction has length 1: the squares are about 0.835, 0.152 and 0.013.
  EXPECT_EQ(std::vector<float>({light_dir.x, light_dir.y, light_dir.z, light_dir.w}),
            std::vector<float>({-0.913913f, 0.389759f, -0.113369f, 0}));
  EXPECT_EQ(std::vector<float>({ambient_light, near_plane, far_plane, screen_height_f}),
            std::vector<float>({3.0f, 100.0f, 3000.0f, 400.0f}));
  EXPECT_EQ(std::vector<int>(
                {angles_changed, view_distance, rotation_mode, texture_shift, frame_ticks}),
            std::vector<int>({0, 250, 0, 6, 0}));
}

// A step is 0.3 * ticks * direction, cut to a whole number after the ticks are multiplied in. Two
// ticks along 3 give 1.8 and so 1; cutting each tick's 0.9 separately would give 0.
TEST_F(SceneTest, TravelStepsTruncateTowardZero) {
  struct Case {
    int ticks;
    int dir[3];
    float step[3];  // expected whole-unit step forward
  };
  const Case cases[] = {
      {1, {9, -9, 60}, {2, -2, 18}},   // 0.3 * 9 = 2.7 gives 2; -2.7 gives -2
      {2, {3, -1, 1}, {1, 0, 0}},      // 0.6 * 3 = 1.8; -0.6 and 0.6 give 0
      {10, {7, 0, -60}, {21, 0, -180}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("ticks " + std::to_string(c.ticks));
    // The objects start at different places, which shows that each moves from its own position and
    // that the camera follows the cube, not the flame.
    set_object_position(&cube_object, 10, 20, OBJECT_HOME_Z);
    set_object_position(&flame_object, 0, 0, OBJECT_HOME_Z);
    camera_pos.z = 5;
    frame_ticks = c.ticks;
    for (int k = 0; k < 3; k++) travel_dir[k] = c.dir[k];
    travel(1);
    expect_position(cube_object.position, 10 + c.step[0], 20 + c.step[1], 300 + c.step[2],
                    "cube forward");
    expect_position(flame_object.position, c.step[0], c.step[1], 300 + c.step[2], "flame forward");
    EXPECT_EQ(camera_pos.x, cube_object.position.x);
    EXPECT_EQ(camera_pos.y, cube_object.position.y);
    EXPECT_EQ(camera_pos.z, 5.0f);
    // Cutting toward zero makes a step back undo a step forward: 2.7 gives 2 and -2.7 gives -2.
    // Rounding down would give -3, and the objects would drift by one unit.
    travel(0);
    expect_position(cube_object.position, 10, 20, 300, "cube back where it started");
    expect_position(flame_object.position, 0, 0, 300, "flame back where it started");
    travel(0);
    expect_position(flame_object.position, -c.step[0], -c.step[1], 300 - c.step[2],
                    "flame backward");
  }
}

// The two zero cases differ: without ticks travel leaves even the camera alone, while with a zero
// direction it still copies the cube's x and y to it.
TEST_F(SceneTest, TravelWithoutTicksOrDirection) {
  set_object_position(&cube_object, 4, 7, OBJECT_HOME_Z);
  camera_pos = Point4{-1, -2, -3, 1};
  travel_dir[2] = 60;
  frame_ticks = 0;
  travel(1);  // no tick: nothing moves, not even the camera
  expect_position(cube_object.position, 4, 7, 300, "cube, no tick");
  EXPECT_EQ(camera_pos.x, -1.0f);
  EXPECT_EQ(camera_pos.y, -2.0f);

  travel_dir[2] = 0;
  frame_ticks = 3;
  travel(1);  // no direction: the objects stay, the camera moves onto the cube
  expect_position(cube_object.position, 4, 7, 300, "cube, no direction");
  expect_position(flame_object.position, 0, 0, 300, "flame, no direction");
  EXPECT_EQ(camera_pos.x, 4.0f);
  EXPECT_EQ(camera_pos.y, 7.0f);
  EXPECT_EQ(camera_pos.z, -3.0f);
}

TEST_F(SceneTest, TravelDirectionIsTheCubesTruncatedVertex12) {
  // The values tell truncation from the alternatives: rounding down would give (59, -1, -3), and
  // rounding to nearest would give 60 for x.
  cube_object.vertices[12] = Point4{59.9f, -0.7f, -2.5f, 1};
  update_travel_dir();
  EXPECT_EQ(travel_dir[0], 59);
  EXPECT_EQ(travel_dir[1], 0);
  EXPECT_EQ(travel_dir[2], -2);
  // Rotation turns it with the cube: 90 degrees about y takes (0, 0, 60) to about (60, 0, 0).
  cube_object.backup_vertices[12] = Point4{0, 0, 60, 1};
  // The fixture's mode 1 turns the backup vertices, so the odd values in vertices[12] above play
  // no part.
  rotate_object(&cube_object, 0, 90, 0);
  update_travel_dir();
  // The sine must be exactly 1: a product just below 60 would truncate to 59.
  EXPECT_EQ(travel_dir[0], 60);  // sin_table[90] is exactly 1
  EXPECT_EQ(travel_dir[2], 0);   // 60 * cos_table[90], about 7.6e-5
}

TEST_F(SceneTest, SaveAndRestoreCopyPositionsOnly) {
  cube_object.vertices[3].w = 5.0f;
  save_object_vertices();
  EXPECT_EQ(cube_object.backup_vertices[3].x, 3.0f);
  EXPECT_EQ(cube_object.backup_vertices[3].w, 0.0f);  // w not copied
  EXPECT_EQ(flame_object.backup_vertices[1].z, -6.0f);
  EXPECT_EQ(cube_object.backup_vertices[13].x, 0.0f);  // nothing past vertex_count

  // Mode 0 turns the vertices in place, so 50 turns pile up along with their rounding errors. Only
  // a copy from the backups can bring back the exact values.
  rotation_mode = 0;
  for (int frame = 0; frame < 50; frame++) {
    rotate_object(&cube_object, 7, 11, 13);
    rotate_object(&flame_object, 7, 11, 13);
  }
  // Without a real change here, the checks after the restore would prove nothing.
  ASSERT_NE(cube_object.vertices[3].x, 3.0f);
  restore_object_vertices();
  for (int i = 0; i < 13; i++) {
    EXPECT_EQ(cube_object.vertices[i].x, cube_object.backup_vertices[i].x) << "vertex " << i;
    EXPECT_EQ(cube_object.vertices[i].y, cube_object.backup_vertices[i].y) << "vertex " << i;
    EXPECT_EQ(cube_object.vertices[i].z, cube_object.backup_vertices[i].z) << "vertex " << i;
  }
  EXPECT_EQ(flame_object.vertices[1].x, -4.0f);
  EXPECT_EQ(cube_object.vertices[3].w, 5.0f);  // w untouched

  flame_object.vertex_count = 0;  // an empty object: both copies do nothing for it
  flame_object.vertices[0].x = 99;
  save_object_vertices();
  restore_object_vertices();
  EXPECT_EQ(flame_object.vertices[0].x, 99.0f);
}

TEST_F(SceneTest, ModeKeysReachAllButTheLastFourCubePolygons) {
  struct Case {
    int polygons;
    int changed;  // polygons 0..changed-1 take the key's mode
  };
  // The number changed is polygons - 4, but not below 0: 12 gives 8 and 5 gives 1, while 3 would
  // give -1 and must change nothing.
  const Case cases[] = {{4, 0}, {3, 0}, {0, 0}, {5, 1}, {12, 8}};
  key_down[SCAN_4].store(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.polygons) + " polygons");
    set_polygons(c.polygons);
    apply_mode_keys();
    for (int i = 0; i < c.polygons; i++) {
      EXPECT_EQ(cube_object.polygons[i].render_mode, i < c.changed ? RENDER_FLAT : RENDER_WIREFRAME)
          << "polygon " << i;
    }
  }
  for (int i = 0; i < 3; i++) EXPECT_EQ(flame_object.polygons[i].render_mode, RENDER_FLAT);
}

TEST_F(SceneTest, EachModeKeyAndTheLaterKeyWins) {
  const int keys[6] = {SCAN_1, SCAN_2, SCAN_3, SCAN_4, SCAN_5, SCAN_6};
  // The modes are not simply key minus one: keys 5 and 6 give 5 and 6, and no key gives 4.
  const int modes[6] = {0, 1, 2, 3, 5, 6};
  set_polygons(6);
  for (int k = 0; k < 6; k++) {
    key_down[keys[k]].store(1);
    apply_mode_keys();
    key_down[keys[k]].store(0);
    EXPECT_EQ(cube_object.polygons[1].render_mode, modes[k]) << "key " << k + 1;
    EXPECT_EQ(cube_object.polygons[2].render_mode, RENDER_WIREFRAME) << "key " << k + 1;
  }
  // Key 1 is stored last but 6 still wins, so the order of the checks in apply_mode_keys decides,
  // not the order of pressing.
  key_down[SCAN_6].store(1);
  key_down[SCAN_1].store(1);
  apply_mode_keys();
  EXPECT_EQ(cube_object.polygons[0].render_mode, RENDER_TEXTURED_SHADED);
}

TEST_F(SceneTest, TextureKeysWithUWinning) {
  set_polygons(6);
  key_down[SCAN_U].store(1);
  apply_texture_keys();
  EXPECT_EQ(cube_object.polygons[0].texture_number, 0);
  EXPECT_EQ(cube_object.polygons[2].texture_number, 1);  // one of the last four
  key_down[SCAN_U].store(0);
  key_down[SCAN_I].store(1);
  // The u key has just set texture 0, so a 1 here can only come from the i key.
  apply_texture_keys();
  EXPECT_EQ(cube_object.polygons[1].texture_number, 1);
  key_down[SCAN_U].store(1);
  apply_texture_keys();
  EXPECT_EQ(cube_object.polygons[1].texture_number, 0);
}

// A plain remainder is negative for negative input: -725 leaves -5, which must become 355, while
// -360 leaves 0 and must not become 360. The last two cases are 5 degrees times the largest int,
// more than an int can hold: 2147483647 leaves 127, and 5 * 127 = 635 leaves 275.
TEST(AngleWrapTest, IntoZeroTo359) {
  struct Case {
    long long degrees;
    int expected;
  };
  const Case cases[] = {
      {355 + 10, 5}, {3 - 10, 353}, {0 + 725, 5}, {359, 359}, {360, 0},   {0, 0},
      {-1, 359},     {-360, 0},     {-725, 355}, {5LL * 2147483647, 275}, {-5LL * 2147483647, 85},
  };
  for (const Case& c : cases) EXPECT_EQ(wrap_angle(c.degrees), c.expected) << c.degrees;
}

TEST_F(SceneTest, RotationKeysTurnTheAnglesByFiveDegreesATick) {
  struct Case {
    const char* name;
    // Keys held in the frame; 0 means no second key.
    int keys[2];
    int ticks;
    int start[3];
    int expected[3];
  };
  const Case cases[] = {
      {"e adds about x", {SCAN_E, 0}, 2, {355, 0, 0}, {5, 0, 0}},
      {"d subtracts about x", {SCAN_D, 0}, 2, {3, 0, 0}, {353, 0, 0}},
      {"f adds about z", {SCAN_F, 0}, 1, {0, 0, 10}, {0, 0, 15}},
      {"s subtracts about z", {SCAN_S, 0}, 1, {0, 0, 0}, {0, 0, 355}},
      {"w adds about y", {SCAN_W, 0}, 145, {0, 0, 0}, {0, 5, 0}},
      {"r subtracts about y", {SCAN_R, 0}, 3, {0, 20, 0}, {0, 5, 0}},
      {"e and d cancel", {SCAN_E, SCAN_D}, 4, {7, 0, 0}, {7, 0, 0}},
      {"no tick: no step", {SCAN_W, 0}, 0, {1, 2, 3}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto& key : key_down) key.store(0);
    for (int key : c.keys) {
      if (key) key_down[key].store(1);
    }
    // Start angles survive into the sum only because the fixture sets mode 1; mode 0 would zero
    // them first.
    for (int k = 0; k < 3; k++) object_angles[k] = c.start[k];
    ticks_pass(c.ticks);
    apply_rotation_keys();
    EXPECT_EQ(frame_ticks, c.ticks);
    // The flag follows the held key, not the result: it is 1 even when e and d cancel or no tick
    // has passed.
    EXPECT_EQ(angles_changed, 1);
    for (int k = 0; k < 3; k++) EXPECT_EQ(object_angles[k], c.expected[k]) << "angle " << k;
  }
}

TEST_F(SceneTest, RotationOnlyInAFrameWithARotationKey) {
  object_angles[0] = 1;  // the value at load
  ticks_pass(1);
  apply_rotation_keys();  // no key: the angles stay, the objects are not turned
  EXPECT_EQ(angles_changed, 0);
  EXPECT_EQ(object_angles[0], 1);
  // Turning by the 1 degree already in object_angles would have given about 59.99.
  EXPECT_EQ(cube_object.vertices[12].z, 60.0f);

  key_down[SCAN_W].store(1);
  ticks_pass(1);
  apply_rotation_keys();  // absolute: the loaded shape turned by (1, 5, 0)
  EXPECT_EQ(angles_changed, 1);
  SceneObject expected = cube_object;
  // Resets the copy to the loaded shape, so the expected vertices come from the rotate_object call
  // below and not from the result under test. The same call on the same input allows exact
  // comparison.
  for (int i = 0; i < 13; i++) expected.vertices[i] = expected.backup_vertices[i];
  rotate_object(&expected, 1, 5, 0);
  for (int i = 0; i < 13; i++) {
    EXPECT_EQ(cube_object.vertices[i].x, expected.vertices[i].x) << "vertex " << i;
    EXPECT_EQ(cube_object.vertices[i].z, expected.vertices[i].z) << "vertex " << i;
  }
  EXPECT_NE(flame_object.vertices[0].x, 1.0f);  // the flame turns as well
}

// In mode 0 the angles are this frame's increment: the 40 is dropped before w adds its 5, and the
// vertices hold the accumulated turn.
TEST_F(SceneTest, IncrementalModeZeroesTheAnglesEveryFrame) {
  rotation_mode = 0;
  object_angles[1] = 40;
  key_down[SCAN_W].store(1);
  ticks_pass(1);
  apply_rotation_keys();
  EXPECT_EQ(object_angles[1], 5);
  ticks_pass(1);
  apply_rotation_keys();
  EXPECT_EQ(object_angles[1], 5);  // a fresh increment, not 10
  // Two increments of 5 turn the vertices as far as 10 at once.
  SceneObject expected = cube_object;
  // Needed because mode 0 turns vertices in place: the copy already stands at 10 degrees and would
  // end at 20.
  for (int i = 0; i < 13; i++) expected.vertices[i] = expected.backup_vertices[i];
  rotate_object(&expected, 0, 10, 0);
  // Two turns of 5 degrees round differently from one of 10, hence the tolerance.
  EXPECT_NEAR(cube_object.vertices[3].x, expected.vertices[3].x, 1e-5);
  EXPECT_NEAR(cube_object.vertices[3].z, expected.vertices[3].z, 1e-5);
}

// Runs as a scheduled machine event while apply_c_key waits, and is what lets that wait end.
void release_c(void*) { key_down[SCAN_C].store(0); }

TEST_F(SceneTest, CKeyWaitsForReleaseThenToggles) {
  EXPECT_EQ(apply_c_key(), 0);  // not held: nothing happens
  EXPECT_EQ(rotation_mode, 1);

  // Mode, shape, positions and camera are all moved off their load values first, so each check
  // after the c key shows a real reset.
  rotation_mode = 0;
  rotate_object(&cube_object, 10, 20, 30);
  set_object_position(&cube_object, 5, 6, 7);
  set_object_position(&flame_object, 8, 9, 10);
  camera_pos = Point4{5, 6, 7, 1};
  camera_angles[1] = 3;
  // With the frame timer running, tick_count advances during the wait; the tick check further down
  // depends on it.
  timer_install(nullptr, FRAME_TIMER_DIVISOR);
  key_down[SCAN_C].store(1);
  const int64_t release_at = machine_now_ns() + 500000000;  // half a second of holding c
  // The test must stop if the release was not scheduled, since the wait for it would not end.
  ASSERT_TRUE(machine_schedule(release_at, release_c, nullptr));
  EXPECT_EQ(apply_c_key(), 1);
  EXPECT_GE(machine_now_ns(), release_at);  // it waited for the release
  EXPECT_EQ(rotation_mode, 1);
  EXPECT_EQ(cube_object.vertices[3].x, 3.0f);  // the loaded shape again
  expect_position(cube_object.position, 0, 0, 300, "cube");
  expect_position(flame_object.position, 0, 0, 300, "flame");
  EXPECT_EQ(camera_pos.x, 0.0f);
  EXPECT_EQ(camera_pos.y, 0.0f);
  EXPECT_EQ(camera_pos.z, 0.0f);
  EXPECT_EQ(camera_pos.w, 1.0f);
  EXPECT_EQ(camera_angles[1], 0);

  // The frame after the wait sees the ticks of the whole wait, about 30 in half a second.
  apply_rotation_keys();
  // Nothing during the wait takes the ticks, so they all fall to the next frame. A rotation key
  // held in that frame would turn the scene by about 30 * 5 = 150 degrees.
  EXPECT_NEAR(frame_ticks, 30, 1);

  // From mode 1 back to mode 0: the angles are zeroed in the same frame.
  object_angles[2] = 77;
  key_down[SCAN_C].store(1);
  ASSERT_TRUE(machine_schedule(machine_now_ns() + 1000000, release_c, nullptr));
  apply_c_key();
  EXPECT_EQ(rotation_mode, 0);
  apply_rotation_keys();
  // No rotation key is held, so the zeroing in mode 0 does not depend on one.
  EXPECT_EQ(object_angles[2], 0);
  timer_remove();
}

TEST_F(SceneTest, TravelKeys) {
  // Must come before any travel: the fixture leaves travel_dir at zero, and the arrows would move
  // nothing. It becomes (0, 0, 60) here.
  update_travel_dir();
  frame_ticks = 1;
  // The argument picks the direction, 1 for the up arrow and 0 for the down arrow; the result
  // tells whether that arrow is held.
  EXPECT_EQ(apply_travel_key(1), 0);
  EXPECT_EQ(apply_travel_key(0), 0);
  expect_position(cube_object.position, 0, 0, 300, "no arrow");

  key_down[SCAN_UP].store(1);
  EXPECT_EQ(apply_travel_key(1), 1);
  EXPECT_EQ(apply_travel_key(0), 0);
  expect_position(cube_object.position, 0, 0, 318, "up arrow: forward, away from the viewer");

  key_down[SCAN_DOWN].store(1);  // both arrows: forward, then back, ending where it started
  // The cube goes from 318 to 336 and back to 318.
  EXPECT_EQ(apply_travel_key(1), 1);
  EXPECT_EQ(apply_travel_key(0), 1);
  expect_position(cube_object.position, 0, 0, 318, "both arrows");
  key_down[SCAN_UP].store(0);
  EXPECT_EQ(apply_travel_key(0), 1);
  expect_position(flame_object.position, 0, 0, 300, "down arrow: backward");
}

// With even odds, 200 frames give about 100 with a standard deviation of about 7, so the limits of
// 60 and 140 lie more than five deviations away and chance alone will hardly break the test.
TEST_F(SceneTest, FlameFlickersOnARandomHalfOfTheFrames) {
  int on = 0;
  for (int frame = 0; frame < 200; frame++) {
    apply_flame_flicker();
    ASSERT_TRUE(flame_object.active == 0 || flame_object.active == 1);
    on += flame_object.active;
  }
  EXPECT_GT(on, 60);
  EXPECT_LT(on, 140);
  EXPECT_EQ(cube_object.active, 1);
}

TEST_F(SceneTest, StateTextNamesEveryValue) {
  object_angles[0] = 12;
  set_object_position(&cube_object, -3, 4, 318);
  char text[512];
  int length = format_scene_state(text, sizeof text);
  // Building the string from the returned length also checks that the length leaves out the
  // terminating zero.
  EXPECT_EQ(std::string(text, static_cast<size_t>(length)),
            "object_angles 12 0 0\n"
            "rotation_mode 1\n"
            "travel_dir 0 0 0\n"
            "cube_position -3.000 4.000 318.000\n"
            "flame_position 0.000 0.000 300.000\n"
            "cube_vertex_12 0.000 0.000 60.000\n"
            "camera_pos 0.000 0.000 0.000\n"
            "flame_active 1\n");
  // Text that does not fit is cut to nine characters plus the terminating zero, and the result is
  // the length stored, not the length the whole text would need, as snprintf would return.
  char small[10];
  EXPECT_EQ(format_scene_state(small, sizeof small), 9);
  EXPECT_STREQ(small, "object_an");
}

}  // namespace
