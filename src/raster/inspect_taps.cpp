// The rasterizer's tap for the frame inspector (inspect_taps.h).
#include "raster/inspect_taps.h"

#include "geometry/view.h"
#include "inspect/inspect.h"
#include "raster/render.h"

// Projects each corner with the project_point that the drawing uses, so the recorded screen
// positions are those drawn, and opens the inspector's row with them. vertex_count must not exceed
// MAX_POLYGON_VERTICES, the size of the local arrays.
void inspect_note_row(int row, const DisplayPolygon* polygon) {
  InspectPoint camera[MAX_POLYGON_VERTICES];
  int screen_x[MAX_POLYGON_VERTICES], screen_y[MAX_POLYGON_VERTICES];
  const int count = polygon->vertex_count;
  bool near_crossing = false;
  for (int k = 0; k < count; k++) {
    const Point4* p = &polygon->points[k];
    camera[k] = {p->x, p->y, p->z};
    project_point(p, &screen_x[k], &screen_y[k]);
    if (p->z < near_plane) near_crossing = true;
  }
  // The pointer difference is the entry's index, so polygon must point into display_polygons.
  inspect_row_begin(row, static_cast<int>(polygon - display_polygons), polygon->render_mode,
                    polygon->colour, polygon->lit_colour, polygon->texture_number,
                    display_depth(polygon), near_crossing, camera, screen_x, screen_y, count);
}
