// The display list: each frame, the polygons that survive the object pipeline are copied out of
// their objects into one flat list of camera-space entries, sorted far to near (painter's
// algorithm), and drawn in list order by the render dispatch.
#pragma once

#include "geometry/object.h"

const int DISPLAY_LIST_CAPACITY = 256;

// One polygon of this frame in camera space, self-contained.
struct DisplayPolygon {
  int vertex_count;    // 3 or 4 (copied from the polygon)
  int colour;          // the polygon's palette colour (copied)
  int lit_colour;      // colour to draw with this frame; in mode 6 the light intensity 0..63
  int render_mode;     // the polygon's render mode
  int texture_number;  // texture frame of a textured polygon
  Point4 points[MAX_POLYGON_VERTICES];  // camera-space x, y, z of each vertex, in vertex order
  int u[MAX_POLYGON_VERTICES];          // texture coordinates of each vertex (copied)
  int v[MAX_POLYGON_VERTICES];
};

extern DisplayPolygon display_polygons[DISPLAY_LIST_CAPACITY];  // the entries, reused
extern DisplayPolygon* display_list[DISPLAY_LIST_CAPACITY];     // the order; sorting permutes it
extern int display_count;                                       // entries in use this frame

// flag 0: empties the list (object unused, may be null). Non-zero: appends every polygon of the
// object that is visible and not clipped, in polygon order.
void add_to_display_list(SceneObject* object, int flag);
// The depth key the sort compares: the entry's mean camera depth (see display_list.cpp).
double display_depth(const DisplayPolygon* entry);
// Sorts the first display_count pointers far to near (larger depth first).
void sort_display_list();
// -1 when a's entry is deeper than b's, 1 when shallower, 0 otherwise. a and b point at elements
// of display_list.
int compare_depth(const void* a, const void* b);
