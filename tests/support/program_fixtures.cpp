// Fixtures for tests of the program's pieces (see program_fixtures.h).
#include "program_fixtures.h"

#include "demo/scene.h"
#include "devices/frame_timer.h"
#include "display/planar.h"
#include "geometry/rotation.h"
#include "geometry/view.h"
#include "machine/machine.h"
#include "raster/texture_source.h"

void start_planar_page(int page) {
  MachineConfig config;
  machine_reset(&config);
  // The mode set clears from the draw page on, so page 0 must be the draw page then.
  select_draw_page(0);
  set_planar_mode();
  select_draw_page(page);
}

namespace {

// A copy of the shared values as the program has them at load. The values are constant-
// initialised, so they are in place before this copy is made at dynamic initialisation.
struct SharedValues {
  int object_angles[3];
  int angles_changed;
  int travel_dir[3];
  Point4 camera_pos;
  int camera_angles[3];
  Point4 light_dir;
  float ambient_light, near_plane, far_plane;
  int view_distance;
  int rotation_mode;
  int texture_shift;
  float screen_height_f;
  int frame_ticks;
};

SharedValues capture() {
  SharedValues v;
  for (int k = 0; k < 3; k++) {
    v.object_angles[k] = object_angles[k];
    v.travel_dir[k] = travel_dir[k];
    v.camera_angles[k] = camera_angles[k];
  }
  v.angles_changed = angles_changed;
  v.camera_pos = camera_pos;
  v.light_dir = light_dir;
  v.ambient_light = ambient_light;
  v.near_plane = near_plane;
  v.far_plane = far_plane;
  v.view_distance = view_distance;
  v.rotation_mode = rotation_mode;
  v.texture_shift = texture_shift;
  v.screen_height_f = screen_height_f;
  v.frame_ticks = frame_ticks;
  return v;
}

const SharedValues AT_LOAD = capture();

}  // namespace

void restore_shared_values() {
  const SharedValues& v = AT_LOAD;
  for (int k = 0; k < 3; k++) {
    object_angles[k] = v.object_angles[k];
    travel_dir[k] = v.travel_dir[k];
    camera_angles[k] = v.camera_angles[k];
  }
  angles_changed = v.angles_changed;
  camera_pos = v.camera_pos;
  light_dir = v.light_dir;
  ambient_light = v.ambient_light;
  near_plane = v.near_plane;
  far_plane = v.far_plane;
  view_distance = v.view_distance;
  rotation_mode = v.rotation_mode;
  texture_shift = v.texture_shift;
  screen_height_f = v.screen_height_f;
  frame_ticks = v.frame_ticks;
}
