// The view's values at load (see view.h).
#include "geometry/view.h"

Point4 camera_pos = {0.0f, 0.0f, 0.0f, 1.0f};
int camera_angles[3] = {0, 0, 0};
Point4 light_dir = {-0.913913f, 0.389759f, -0.113369f, 0.0f};
float ambient_light = 3.0f;
float near_plane = 100.0f;
float far_plane = 3000.0f;
int view_distance = 250;
