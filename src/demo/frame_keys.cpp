// The frame loop's key handling (see frame_keys.h). Every test of a key reads its key_down
// entry afresh, since the keyboard handler changes the table behind the loop's back.
#include "demo/frame_keys.h"

#include "demo/scene.h"
#include "devices/frame_timer.h"
#include "devices/keyboard.h"
#include "geometry/rotation.h"
#include "geometry/view.h"
#include "machine/pc.h"
#include "machine/runtime.h"

static bool held(int scan_code) { return key_down[scan_code].load() != 0; }

// The cube polygons that the keys reach: all but the last four.
static int keyed_polygon_count() { return cube_object.polygon_count - 4; }

void apply_mode_keys() {
  static const int keys[6] = {SCAN_1, SCAN_2, SCAN_3, SCAN_4, SCAN_5, SCAN_6};
  static const int modes[6] = {RENDER_VERTICES, RENDER_WIREFRAME, RENDER_CONSTANT,
                               RENDER_FLAT,     RENDER_TEXTURED,  RENDER_TEXTURED_SHADED};
  for (int k = 0; k < 6; k++) {
    if (!held(keys[k])) continue;
    for (int i = 0; i < keyed_polygon_count(); i++) cube_object.polygons[i].render_mode = modes[k];
  }
}

void apply_texture_keys() {
  static const int keys[2] = {SCAN_I, SCAN_U};
  static const int textures[2] = {1, 0};
  for (int k = 0; k < 2; k++) {
    if (!held(keys[k])) continue;
    for (int i = 0; i < keyed_polygon_count(); i++) {
      cube_object.polygons[i].texture_number = textures[k];
    }
  }
}

int apply_c_key() {
  if (!held(SCAN_C)) return 0;
  // Only the keyboard handler can end this wait; nothing else happens meanwhile.
  while (held(SCAN_C)) cpu_idle();
  rotation_mode = rotation_mode == 0 ? 1 : 0;
  restore_object_vertices();
  set_object_position(&cube_object, 0, 0, OBJECT_HOME_Z);
  set_object_position(&flame_object, 0, 0, OBJECT_HOME_Z);
  camera_pos.x = 0.0f;
  camera_pos.y = 0.0f;
  camera_pos.z = 0.0f;
  for (int k = 0; k < 3; k++) camera_angles[k] = 0;
  return 1;
}

int wrap_angle(long long degrees) {
  if (degrees > 359) degrees %= 360;
  // The same result as adding 360 until the angle is not negative, in one step.
  if (degrees < 0) {
    degrees %= 360;
    if (degrees < 0) degrees += 360;
  }
  return static_cast<int>(degrees);
}

void apply_rotation_keys() {
  if (rotation_mode == 0) {
    for (int k = 0; k < 3; k++) object_angles[k] = 0;
  }
  angles_changed = 0;
  frame_ticks = ticks_elapsed();
  if (held(SCAN_E) || held(SCAN_D) || held(SCAN_F) || held(SCAN_S) || held(SCAN_W) ||
      held(SCAN_R)) {
    angles_changed = 1;
  }

  // The step is applied in 64-bit arithmetic, so that a frame after a very long pause cannot
  // overflow; the wrapped result is the same as with ints.
  const long long step = 5LL * frame_ticks;
  long long angles[3] = {object_angles[0], object_angles[1], object_angles[2]};
  if (held(SCAN_E)) angles[0] += step;
  if (held(SCAN_D)) angles[0] -= step;
  if (held(SCAN_F)) angles[2] += step;
  if (held(SCAN_S)) angles[2] -= step;
  if (held(SCAN_W)) angles[1] += step;
  if (held(SCAN_R)) angles[1] -= step;
  for (int k = 0; k < 3; k++) object_angles[k] = wrap_angle(angles[k]);

  if (angles_changed == 1) {
    rotate_object(&cube_object, object_angles[0], object_angles[1], object_angles[2]);
    rotate_object(&flame_object, object_angles[0], object_angles[1], object_angles[2]);
  }
}

int apply_travel_key(int forward) {
  if (!held(forward ? SCAN_UP : SCAN_DOWN)) return 0;
  travel(forward);
  return 1;
}

void apply_flame_flicker() { flame_object.active = runtime_rand() % 2; }
