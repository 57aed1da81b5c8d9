// The scene: the two objects, the demo's own part of the parameter block (the object angles
// that the keys drive and the travel direction), the operations that move the scene (the
// travel direction, travel, saving and restoring the objects' vertices), and the start-up
// steps that load and place the objects. The rest of the block lives beside the code that
// reads it, and the demo writes it there: the view in geometry/view.h, rotation_mode in
// geometry/rotation.h, the texture and its row length in raster/texture_source.h.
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

