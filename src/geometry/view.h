// The view: where the camera stands and looks, the light, the clip distances and the projection
// distance. The pipeline and the projection read these values; the demo writes them (start-up
// and the c key set the camera and the clip distance, travel keeps the camera on the cube).
// Their values at load are those of the scene's parameter block.
#pragma once

#include "geometry/vectors.h"

extern Point4 camera_pos;     // x, y, z; w is 1 and not read
extern int camera_angles[3];  // camera rotation about x, y, z; always zero
extern Point4 light_dir;      // unit light direction; w is 0 and not read
extern float ambient_light;   // ambient intensity added to the diffuse term
extern float near_plane;      // near clip distance (start-up sets 50)
extern float far_plane;       // far clip distance
extern int view_distance;     // projection distance in pixels (start-up sets 250)
