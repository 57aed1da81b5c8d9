// Projection and render dispatch: each display-list entry becomes one or two screen triangles
// drawn by the primitive of its render mode (dots, wireframe, flat fill, textured fill).
#include "raster/render.h"

#include "display/pcx.h"
#include "display/planar.h"
#include "geometry/display_list.h"
#include "geometry/view.h"
#include "inspect/inspect.h"
#include "raster/flat_fill.h"
#include "raster/inspect_taps.h"
#include "raster/lines.h"
#include "raster/texture_source.h"
#include "raster/textured_fill.h"

// Walks the display list in order, projects each polygon's corners and passes them with lit_colour
// to the primitive of its render mode. A quad becomes triangles 0-1-2 and 0-2-3, its fourth corner
// projected only when needed. Textured triangles also go through shared state: the frame is set in
// texture, where the fill looks it up.
void project_point(const Point4* point, int* screen_x, int* screen_y) {
  const double d = static_cast<double>(view_distance);
  double z = point->z;
  // Keeps the divisor positive for corners at or behind the eye. With x = 10, z = 5 and a view
  // distance of 200, the column is 10 * 200 / 20 + 160 = 260, not 560.
  if (z < PROJECTION_NEAR_CLAMP) z = PROJECTION_NEAR_CLAMP;
  const double x = point->x;
  const double y = point->y;
  *screen_x = truncate_to_int(x * d / z + PROJECTION_CENTRE_X);
  *screen_y = truncate_to_int(PROJECTION_CENTRE_Y - (y + y) * d / z);
}

void plot_vertices(int xa, int ya, int xb, int yb, int xc, int yc, int colour) {
  const int xs[3] = {xa, xb, xc};
  const int ys[3] = {ya, yb, yc};
  for (int i = 0; i < 3; i++) {
    const int x = xs[i], y = ys[i];
    // The address is formed straight from x and y, so a point outside must be dropped before the
    // store.
    if (x < clip_rect.xmin || x > clip_rect.xmax || y < clip_rect.ymin || y > clip_rect.ymax)
      continue;
    if (inspect_recording) inspect_point(x, y, colour);
    select_column_plane(x);
    store_video_byte(pixel_address(x, y), colour);
  }
}

// One textured triangle from frame `frame` of the texture; nothing when the frame is missing.
static void textured_triangle(int frame, int xa, int ya, int xb, int yb, int xc, int yc, int ua,
                              int va, int ub, int vb, int uc, int vc, int shade) {
  // Must precede the fill, which takes its texels from current_frame; it stays set even when the
  // frame is missing.
  texture.current_frame = frame;
  if (bitmap_frame(&texture, frame) == nullptr) return;
  fill_textured_triangle(xa, ya, xb, yb, xc, yc, ua, va, ub, vb, uc, vc, shade);
}

static void render_polygon(const DisplayPolygon* polygon) {
  int x0, y0, x1, y1, x2, y2, x3 = 0, y3 = 0;
  // Three corners are read whatever vertex_count says.
  project_point(&polygon->points[0], &x0, &y0);
  project_point(&polygon->points[1], &x1, &y1);
  project_point(&polygon->points[2], &x2, &y2);
  const bool quad = polygon->vertex_count == 4;
  const int c = polygon->lit_colour;
  const int* u = polygon->u;
  const int* v = polygon->v;

  switch (polygon->render_mode) {
    case RENDER_WIREFRAME:
      draw_wire_triangle(x0, y0, x1, y1, x2, y2, c);
      if (!quad) return;
      project_point(&polygon->points[3], &x3, &y3);
      // Diagonal 0-2 is drawn again, in the same direction, so it covers the same pixels.
      draw_wire_triangle(x0, y0, x2, y2, x3, y3, c);
      return;
    case RENDER_CONSTANT:
    case RENDER_FLAT:
      fill_flat_triangle(x0, y0, x1, y1, x2, y2, c);
      if (!quad) return;
      project_point(&polygon->points[3], &x3, &y3);
      fill_flat_triangle(x0, y0, x2, y2, x3, y3, c);
      return;
    case RENDER_TEXTURED:
    case RENDER_TEXTURED_SHADED: {
      // Mode 6 carries the light intensity 0..63 in lit_colour.
      const int shade = polygon->render_mode == RENDER_TEXTURED ? UNLIT_TEXTURE_SHADE : c;
      const int frame = polygon->texture_number;
      // u and v must follow the corners' order 1, 2, 0. The fill sorts by x alone, so argument
      // order can matter for corners sharing a column.
      textured_triangle(frame, x1, y1, x2, y2, x0, y0, u[1], v[1], u[2], v[2], u[0], v[0], shade);
      if (!quad) return;
      project_point(&polygon->points[3], &x3, &y3);
      textured_triangle(frame, x3, y3, x0, y0, x2, y2, u[3], v[3], u[0], v[0], u[2], v[2], shade);
      return;
    }
    default:  // vertices only: mode 0, mode 4 and any number without a drawing of its own
      plot_vertices(x1, y1, x2, y2, x0, y0, c);
      if (!quad) return;
      project_point(&polygon->points[3], &x3, &y3);
      // Corners 0 and 2 are plotted a second time, in the same colour.
      plot_vertices(x3, y3, x0, y0, x2, y2, c);
      return;
  }
}

void render_display_list() {
  for (int i = 0; i < display_count; i++) {
    // The row is opened before drawing, so that what the primitives record comes after it.
    if (inspect_recording) inspect_note_row(i, display_list[i]);
    render_polygon(display_list[i]);
  }
  // Called once after the loop, even for an empty list.
  if (inspect_recording) inspect_row_end();
}
