// The scene's parameter block (angles, camera, light, clip distances, projection distance,
// rotation mode and the values the rasterizer reads), the two objects of the scene, the
// operations that move the scene (the travel direction, travel, saving and restoring the
// objects' vertices), and the start-up steps that load and place the objects.
#pragma once

#include "geometry/object.h"
#include "geometry/vectors.h"

// The two objects, loaded at start-up from "cube.plg" and "flame.plg". The cube alone gets the
// mode and texture keys, and its vertex 12 gives the travel direction.
extern SceneObject cube_object;
extern SceneObject flame_object;

extern int object_angles[3];  // rotation of both objects about x, y, z; 0..359 once wrapped
extern int angles_changed;    // 1 in a frame in which a rotation key is held
extern int travel_dir[3];     // the cube's vertex 12, truncated, rebuilt every frame
extern float near_plane;      // near clip distance (start-up sets 50)
extern float far_plane;       // far clip distance
extern float screen_height_f; // bottom limit of the clipped textured span
extern int view_distance;     // projection distance in pixels
extern Point4 camera_pos;     // x, y, z; w is 1 and not read
extern Point4 light_dir;      // unit light direction; w is 0 and not read
extern float ambient_light;   // ambient intensity added to the diffuse term
extern int camera_angles[3];  // camera rotation about x, y, z; always zero
extern int rotation_mode;     // 1: absolute rotation from the loaded shape; 0: incremental
extern int texture_shift;     // log2 of a texture row's length in texels (start-up sets 7)

// Where the objects stand after start-up and after the c key.
const int OBJECT_HOME_Z = 300;

// travel_dir := the cube's vertex 12, each coordinate truncated toward zero.
void update_travel_dir();
// Moves both objects one frame's step along travel_dir (forward non-zero) or against it, by
// whole units scaled with frame_ticks, and keeps the camera's x and y on the cube. Does
// nothing at all in a frame without a tick.
void travel(int forward);
// backup_vertices := vertices (x, y, z) for both objects. Once, after loading.
void save_object_vertices();
// vertices := backup_vertices (x, y, z) for both objects.
void restore_object_vertices();

// Start-up, in text mode: builds the trig tables and loads "cube.plg", then
// "flame.plg", into the two objects (scale 1). On a failed load the reader's message is
// followed by "Error in cube.plg - press any key\n" (or flame.plg), a key wait, and a result
// of 0, after which the program ends with exit status 0; the flame is not tried after the cube
// failed. Returns 1 when both loaded.
int load_scene_objects();
// Start-up, after the starfield is made: near_plane 50, the loaded vertices
// saved, both objects at (0, 0, 300), the camera at the origin, view_distance 250.
void place_scene_objects();

