// The one-colour triangle fill, column by column: sort the corners by x, cut at the middle
// corner's column, and walk each part with a top and a bottom edge, one vertical run a column
// (one Map Mask write, then byte stores 80 bytes apart). Which rows and columns each part owns,
// what is truncated, and how corners far off the screen are taken: raster/CONVENTIONS.md.
#include "raster/flat_fill.h"

#include <cmath>
#include <cstdint>

#include "display/planar.h"
#include "geometry/vectors.h"
#include "inspect/inspect.h"
#include "raster/fill_arithmetic.h"

static bool rows_inside(int a, int b, int c) {
  const int lo = clip_rect.ymin, hi = clip_rect.ymax;
  return a >= lo && a <= hi && b >= lo && b <= hi && c >= lo && c <= hi;
}

// The column loop shared by both parts: columns x..last, each drawn from truncate(y_top) to
// truncate(y_bottom), then both edges advanced by their slopes. With `clamp` the run is cut to
// the clip rows; without it the caller has made sure that every run lies within them.
static void walk_columns(int x, int last, double y_top, double y_bottom, float s_top,
                         float s_bottom, bool clamp, int colour) {
  if (clamp) {
    for (; x <= last; x++) {
      int t = truncate_to_int(y_top);
      int b = truncate_to_int(y_bottom);
      if (t < clip_rect.ymin) t = clip_rect.ymin;
      if (b > clip_rect.ymax) b = clip_rect.ymax;
      draw_column(x, t, b, colour);
      y_top += s_top;
      y_bottom += s_bottom;
    }
  } else {
    for (; x <= last; x++) {
      draw_column(x, static_cast<int>(y_top), static_cast<int>(y_bottom), colour);
      y_top += s_top;
      y_bottom += s_bottom;
    }
  }
}

// The first column to draw of a part that starts at column x with its edges at rows *y_top and
// *y_bottom: x itself, or the first clip column, with each row moved on by its slope times the
// skipped columns.
static int skip_to_clip(int x, float s_top, float s_bottom, double* y_top, double* y_bottom) {
  if (x >= clip_rect.xmin) return x;
  const double skipped = static_cast<double>(clip_rect.xmin) - x;
  *y_top = advanced_by(*y_top, skipped, s_top);
  *y_bottom = advanced_by(*y_bottom, skipped, s_bottom);
  return clip_rect.xmin;
}

// A column for the inspector, then drawn as draw_column draws it; kept out of its path.
__attribute__((noinline)) static void draw_recorded_column(int x, int top, int bottom,
                                                           int colour) {
  inspect_fill_column(x, top, bottom, colour);
  const int64_t rows = static_cast<int64_t>(bottom) - top + 1;
  fill_video_column(pixel_address(x, top), colour,
                    rows > INT32_MAX ? INT32_MAX : static_cast<int>(rows));
}

void draw_column(int x, int top, int bottom, int colour) {
  select_column_plane(x);
  if (top > bottom) return;
  if (__builtin_expect(inspect_recording, 0)) {
    draw_recorded_column(x, top, bottom, colour);
    return;
  }
  const int64_t rows = static_cast<int64_t>(bottom) - top + 1;
  fill_video_column(pixel_address(x, top), colour, rows > INT32_MAX ? INT32_MAX : static_cast<int>(rows));
}

void fill_left_part(int apex_x, int apex_y, int side_x, int side_a, int side_b, int colour) {
  const int top = side_a < side_b ? side_a : side_b;
  const int bottom = side_a < side_b ? side_b : side_a;
  const double dx = static_cast<double>(side_x) - apex_x;
  const float s_top = single_slope(static_cast<double>(top) - apex_y, dx);
  const float s_bottom = single_slope(static_cast<double>(bottom) - apex_y, dx);
  // The bottom edge runs half a row low, so it takes the nearest row.
  double y_top = apex_y;
  double y_bottom = apex_y + 0.5;
  const int first = skip_to_clip(apex_x, s_top, s_bottom, &y_top, &y_bottom);
  const int last = side_x < clip_rect.xmax ? side_x : clip_rect.xmax;
  walk_columns(first, last, y_top, y_bottom, s_top, s_bottom,
               !rows_inside(apex_y, top, bottom), colour);
}

void fill_right_part(int side_x, int side_a, int side_b, int apex_x, int apex_y, int colour) {
  const int top = side_a < side_b ? side_a : side_b;
  const int bottom = side_a < side_b ? side_b : side_a;
  const double dx = static_cast<double>(apex_x) - side_x;
  const float s_top = single_slope(static_cast<double>(apex_y) - top, dx);
  const float s_bottom = single_slope(static_cast<double>(apex_y) - bottom, dx);
  // No half row here: the bottom edge takes the row truncated toward zero.
  double y_top = top;
  double y_bottom = bottom;
  const int first = skip_to_clip(side_x, s_top, s_bottom, &y_top, &y_bottom);
  const int last = apex_x < clip_rect.xmax ? apex_x : clip_rect.xmax;
  walk_columns(first, last, y_top, y_bottom, s_top, s_bottom,
               !rows_inside(apex_y, top, bottom), colour);
}

void fill_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, int colour) {
  if ((x0 == x1 && x1 == x2) || (y0 == y1 && y1 == y2)) return;
  int t;
  if (x1 < x0) { t = x0; x0 = x1; x1 = t; t = y0; y0 = y1; y1 = t; }
  if (x2 < x0) { t = x0; x0 = x2; x2 = t; t = y0; y0 = y2; y2 = t; }
  if (x2 < x1) { t = x1; x1 = x2; x2 = t; t = y1; y1 = y2; y2 = t; }

  if (x2 < clip_rect.xmin || x0 > clip_rect.xmax) return;
  if (y0 < clip_rect.ymin && y1 < clip_rect.ymin && y2 < clip_rect.ymin) return;
  if (y0 > clip_rect.ymax && y1 > clip_rect.ymax && y2 > clip_rect.ymax) return;

  if (x0 == x1) {
    fill_right_part(x1, y0, y1, x2, y2, colour);
    return;
  }
  if (x1 == x2) {
    fill_left_part(x0, y0, x1, y1, y2, colour);
    return;
  }
  // Row where the long edge, corner 0 to corner 2, crosses the middle corner's column.
  const double rise = static_cast<double>(static_cast<int64_t>(y2) - y0);
  const double run_to_middle = static_cast<double>(static_cast<int64_t>(x1) - x0);
  const double run = static_cast<double>(static_cast<int64_t>(x2) - x0);
  // The offset itself can exceed the int range (up to 2^32 rows); only the row is saturated.
  const double offset = std::trunc(rise * run_to_middle / run);
  const int ys = truncate_to_int(static_cast<double>(y0) + offset);
  fill_left_part(x0, y0, x1, ys, y1, colour);
  fill_right_part(x1, y1, ys, x2, y2, colour);
}
