// The last stage of a frame: every entry of the sorted display list, far to near, projected
// onto the 320x400 screen, split into triangles and handed to the drawing primitive of its
// render mode. Drawing in list order is the whole hidden-surface method: nearer polygons
// overwrite farther ones.
#pragma once

#include "geometry/vectors.h"

// Depth below which a vertex is projected as if it lay at this depth.
const double PROJECTION_NEAR_CLAMP = 20.0;
// Screen position of the view axis.
const double PROJECTION_CENTRE_X = 160.0;
const double PROJECTION_CENTRE_Y = 200.0;
// The shade of a textured, unlit polygon (render mode 5).
const int UNLIT_TEXTURE_SHADE = 32;

// Projects camera-space (x, y, z) with focal distance view_distance: x * D / z + 160 and
// 200 - 2y * D / z, z at least 20, each truncated toward zero and saturated to int. The result
// is not limited to the screen; the primitives clip.
void project_point(const Point4* point, int* screen_x, int* screen_y);

// Projects and draws display_list[0 .. display_count - 1] in that order into draw_page. Called
// by the frame loop once per frame, after the sort. Before each textured triangle
// texture.current_frame is set to the polygon's texture_number; a triangle whose frame is
// missing is not drawn.
void render_display_list();

// Plots the three points in argument order with the low 8 bits of the colour, each only if it
// lies inside clip_rect.
void plot_vertices(int xa, int ya, int xb, int yb, int xc, int yc, int colour);
