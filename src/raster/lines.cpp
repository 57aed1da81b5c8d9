// Clipped lines for the wireframe mode: integer endpoints moved onto the border of clip_rect
// through a floating-point crossing, then an incremental integer line into the planar page,
// with the Map Mask written only before the pixels whose plane differs.
#include "raster/lines.h"

#include "display/planar.h"
#include "geometry/vectors.h"
#include "inspect/inspect.h"

static bool inside_clip(int x, int y) {
  return x >= clip_rect.xmin && x <= clip_rect.xmax && y >= clip_rect.ymin &&
         y <= clip_rect.ymax;
}

// Moves P = (*px, *py) along the line towards O = (ox, oy) onto the border of clip_rect on P's
// side. Both crossings come from P's incoming position; the horizontal one wins when both land
// on the rectangle. Returns whether P moved. Differences are formed in double so that any int
// endpoint is safe.
static bool move_endpoint(int* px, int* py, int ox, int oy) {
  const double dx = static_cast<double>(*px) - ox;
  const double dy = static_cast<double>(*py) - oy;
  bool moved = false;
  int new_x = *px, new_y = *py;

  int edge_x = 0;
  bool vertical = true;
  if (*px > clip_rect.xmax) edge_x = clip_rect.xmax;
  else if (*px < clip_rect.xmin) edge_x = clip_rect.xmin;
  else vertical = false;

  int edge_y = 0;
  bool horizontal = true;
  if (*py > clip_rect.ymax) edge_y = clip_rect.ymax;
  else if (*py < clip_rect.ymin) edge_y = clip_rect.ymin;
  else horizontal = false;

  if (vertical && dx != 0.0) {
    const int yc = truncate_to_int(dy / dx * (static_cast<double>(edge_x) - ox) + 0.5 + oy);
    if (yc >= clip_rect.ymin && yc <= clip_rect.ymax) {
      new_x = edge_x;
      new_y = yc;
      moved = true;
    }
  }
  if (horizontal && dy != 0.0) {
    const int xc = truncate_to_int(dx / dy * (static_cast<double>(edge_y) - oy) + 0.5 + ox);
    if (xc >= clip_rect.xmin && xc <= clip_rect.xmax) {
      new_x = xc;
      new_y = edge_y;
      moved = true;
    }
  }
  *px = new_x;
  *py = new_y;
  return moved;
}

int clip_line(int* x0, int* y0, int* x1, int* y1) {
  const bool in0 = inside_clip(*x0, *y0);
  const bool in1 = inside_clip(*x1, *y1);
  if (in0 && in1) return 1;
  if (!in0 && !in1) {
    if (*x0 < clip_rect.xmin && *x1 < clip_rect.xmin) return 0;
    if (*x0 > clip_rect.xmax && *x1 > clip_rect.xmax) return 0;
    if (*y0 < clip_rect.ymin && *y1 < clip_rect.ymin) return 0;
    if (*y0 > clip_rect.ymax && *y1 > clip_rect.ymax) return 0;
  }
  int result = 0;
  const bool both_out = !in0 && !in1;
  if (in0 || both_out) {
    if (move_endpoint(x1, y1, *x0, *y0)) result = 1;
  }
  if (in1 || both_out) {
    if (move_endpoint(x0, y0, *x1, *y1)) result = 1;
  }
  return result;
}

void draw_line(int x0, int y0, int x1, int y1, int colour) {
  // clip_line can leave an endpoint outside for a segment that grazes a corner; such a
  // segment has no pixel on the screen worth drawing, and drawing it would leave the page.
  if (!inside_clip(x0, y0) || !inside_clip(x1, y1)) return;
  if (inspect_recording) inspect_line(x0, y0, x1, y1, colour);

  int dx = x1 - x0;
  int dy = y1 - y0;
  int x_step = 1;
  int row_step = PAGE_ROW_BYTES;
  if (dx < 0) {
    x_step = -1;
    dx = -dx;
  }
  if (dy < 0) {
    row_step = -PAGE_ROW_BYTES;
    dy = -dy;
  }
  uint32_t row = pixel_address(0, y0);
  int x = x0;
  int error = 0;

  if (dx > dy) {
    for (int i = 0; i <= dx; i++) {
      select_column_plane(x);
      store_video_byte(row + static_cast<uint32_t>(x >> 2), colour);
      error += dy;
      if (error > 0) {
        error -= dx;
        row += static_cast<uint32_t>(row_step);
      }
      x += x_step;
    }
  } else {
    select_column_plane(x);
    for (int i = 0; i <= dy; i++) {
      store_video_byte(row + static_cast<uint32_t>(x >> 2), colour);
      error += dx;
      if (error > 0) {
        error -= dy;
        x += x_step;
        select_column_plane(x);
      }
      row += static_cast<uint32_t>(row_step);
    }
  }
}

void draw_wire_triangle(int x0, int y0, int x1, int y1, int x2, int y2, int colour) {
  const int ends[3][4] = {{x0, y0, x1, y1}, {x1, y1, x2, y2}, {x0, y0, x2, y2}};
  for (int e = 0; e < 3; e++) {
    int ax = ends[e][0], ay = ends[e][1], bx = ends[e][2], by = ends[e][3];
    if (clip_line(&ax, &ay, &bx, &by)) draw_line(ax, ay, bx, by, colour & 0xFF);
  }
}
