// The frame loop's key handling, one operation per step of the loop: the mode keys, the
// texture keys, the c key, the rotation keys with their angle wrap and the rotation, the
// travel keys, and the flame's flicker. Keys are read from key_down at the moment of each test.
#pragma once

// Keys 1..6, tested in that order, set render mode 0, 1, 2, 3, 5 or 6 on the cube's
// polygons 0 .. polygon_count - 5 (the last four keep their file modes); a later key wins.
void apply_mode_keys();
// Keys i, then u, set texture 1 or 0 on the same cube polygons; u wins.
void apply_texture_keys();
// While c is held, waits (idling the machine) until it is released, then toggles
// rotation_mode, restores the loaded vertices and puts both objects, the camera position and
// the camera angles back home. Returns 1 when c was handled.
int apply_c_key();
// Zeroes the angles in incremental mode, reads frame_ticks (ticks_elapsed),
// turns object_angles by 5 * frame_ticks for each held rotation key (e/d about x, f/s about z,
// w/r about y), wraps them, and in a frame with a rotation key rotates both objects.
void apply_rotation_keys();
// The angle wrap, for one angle: a value above 359 becomes its remainder of division by 360, and
// 360 is added to a negative value until it is not.
int wrap_angle(long long degrees);
// The arrow keys; the frame loop calls update_travel_dir(), then
//   if (apply_travel_key(1)) stars_move(1);
//   if (apply_travel_key(0)) stars_move(0);
// Travels forward (up arrow) or backward (down arrow) when that arrow is held; returns 1 when
// it was held (and the stars must move too).
int apply_travel_key(int forward);
// The flame is active in a random half of the frames.
void apply_flame_flicker();
