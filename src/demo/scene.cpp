// The two objects, the demo's part of the parameter block with its values at load, the
// operations that move the scene, and the start-up steps that load and place the objects.
#include "demo/scene.h"

#include <cstdio>

#include "demo/demo.h"
#include "devices/frame_timer.h"
#include "geometry/plg_loader.h"
#include "geometry/rotation.h"
#include "geometry/view.h"
#include "machine/runtime.h"

// Both objects are moved and reset here through their model vertices and positions. Each frame the
// cube's vertex 12 is truncated into travel_dir; travel scales that by frame_ticks and shifts both
// objects by one shared step. place_scene_objects must follow load_scene_objects, because it saves
// the vertices that loading fills in, and a later restore copies that saved set back.
SceneObject cube_object;
SceneObject flame_object;

int object_angles[3] = {1, 0, 0};
int angles_changed = 0;
int travel_dir[3] = {0, 0, 0};

// The vertex of the cube that points the way it travels.
const int TRAVEL_VERTEX = 12;

// Reads the model vertices, not the world ones, so the object's position has no part in the
// direction. travel uses whatever was last stored here, so this has to run first in a frame.
void update_travel_dir() {
  const Point4* ahead = &cube_object.vertices[TRAVEL_VERTEX];
  travel_dir[0] = truncate_to_int(ahead->x);
  travel_dir[1] = truncate_to_int(ahead->y);
  travel_dir[2] = truncate_to_int(ahead->z);
}

static void step_position(ObjectPosition* position, const int step[3], int sign) {
  position->x += static_cast<float>(sign * static_cast<double>(step[0]));
  position->y += static_cast<float>(sign * static_cast<double>(step[1]));
  position->z += static_cast<float>(sign * static_cast<double>(step[2]));
}

void travel(int forward) {
  float s = static_cast<float>(frame_ticks * 0.3);
  if (s == 0.0f) return;
  int step[3];
  // With 2 ticks s is 0.6, and a travel_dir component of 40 gives a step of 24. With 1 tick s is
  // 0.3, so a component of 3 gives 0.9 and truncates to no movement on that axis.
  for (int k = 0; k < 3; k++) step[k] = truncate_to_int(static_cast<double>(s) * travel_dir[k]);
  int sign = forward ? 1 : -1;
  step_position(&cube_object.position, step, sign);
  step_position(&flame_object.position, step, sign);
  // The camera's z is left alone, so travel along z changes the objects' distance from the camera.
  camera_pos.x = cube_object.position.x;
  camera_pos.y = cube_object.position.y;
}

static void copy_xyz(const Point4* from, Point4* to, int count) {
  for (int i = 0; i < count; i++) {
    to[i].x = from[i].x;
    to[i].y = from[i].y;
    to[i].z = from[i].z;
  }
}

void save_object_vertices() {
  copy_xyz(cube_object.vertices, cube_object.backup_vertices, cube_object.vertex_count);
  copy_xyz(flame_object.vertices, flame_object.backup_vertices, flame_object.vertex_count);
}

// Needs an earlier save_object_vertices. Positions and angles are untouched, so the caller resets
// those itself.
void restore_object_vertices() {
  copy_xyz(cube_object.backup_vertices, cube_object.vertices, cube_object.vertex_count);
  copy_xyz(flame_object.backup_vertices, flame_object.vertices, flame_object.vertex_count);
}

int load_scene_objects() {
  build_trig_tables();
  if (!load_plg(&cube_object, "cube.plg", 1.0f)) {
    console_printf("Error in cube.plg - press any key\n");
    console_wait_key();
    return 0;
  }
  if (!load_plg(&flame_object, "flame.plg", 1.0f)) {
    console_printf("Error in flame.plg - press any key\n");
    console_wait_key();
    return 0;
  }
  return 1;
}

void place_scene_objects() {
  near_plane = 50.0f;
  save_object_vertices();
  set_object_position(&cube_object, 0, 0, OBJECT_HOME_Z);
  set_object_position(&flame_object, 0, 0, OBJECT_HOME_Z);
  camera_pos.x = 0.0f;
  camera_pos.y = 0.0f;
  camera_pos.z = 0.0f;
  view_distance = 250;
}

int format_scene_state(char* buffer, int capacity) {
  if (capacity <= 0) return 0;
  const ObjectPosition* cube = &cube_object.position;
  const ObjectPosition* flame = &flame_object.position;
  const Point4* ahead = &cube_object.vertices[TRAVEL_VERTEX];
  int length = snprintf(
      buffer, static_cast<size_t>(capacity),
      "object_angles %d %d %d\n"
      "rotation_mode %d\n"
      "travel_dir %d %d %d\n"
      "cube_position %.3f %.3f %.3f\n"
      "flame_position %.3f %.3f %.3f\n"
      "cube_vertex_12 %.3f %.3f %.3f\n"
      "camera_pos %.3f %.3f %.3f\n"
      "flame_active %d\n",
      object_angles[0], object_angles[1], object_angles[2], rotation_mode, travel_dir[0],
      travel_dir[1], travel_dir[2], static_cast<double>(cube->x), static_cast<double>(cube->y),
      static_cast<double>(cube->z), static_cast<double>(flame->x), static_cast<double>(flame->y),
      static_cast<double>(flame->z), static_cast<double>(ahead->x), static_cast<double>(ahead->y),
      static_cast<double>(ahead->z), static_cast<double>(camera_pos.x),
      static_cast<double>(camera_pos.y), static_cast<double>(camera_pos.z), flame_object.active);
  // capacity is at least 1 here, so there is room for the terminator.
  if (length < 0) {
    buffer[0] = '\0';
    return 0;
  }
  // snprintf returns the length the full text would have had. For a text of 200 characters and a
  // capacity of 64, the buffer holds 63 and the result is 63.
  return length < capacity ? length : capacity - 1;
}
