// The one-colour triangle fill: the triangle is cut at its middle corner's column into a left
// part (apex on the left, vertical side on the right) and a right part (vertical side on the
// left, apex on the right), and each part is filled one screen column at a time, since a
// column of the planar page lies in one plane. Pixel ownership is described in CONVENTIONS.md.
#pragma once

// Fills the triangle with the low 8 bits of the colour. A triangle whose corners share one
// column or one row draws nothing; everything is clipped to clip_rect.
void fill_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, int colour);

// Fills between the apex (apex_x, apex_y) and the vertical side at column side_x from row
// side_a to row side_b (either order). apex_x < side_x; columns apex_x..side_x, both included,
// as far as they lie inside clip_rect.
void fill_left_part(int apex_x, int apex_y, int side_x, int side_a, int side_b, int colour);
// Fills between the vertical side at column side_x (rows side_a to side_b, either order) and
// the apex (apex_x, apex_y) on its right. side_x < apex_x; columns side_x..apex_x, both
// included, as far as they lie inside clip_rect.
void fill_right_part(int side_x, int side_a, int side_b, int apex_x, int apex_y, int colour);

// Sets rows top to bottom, both included, of column x to the colour; nothing when top > bottom.
// The caller keeps x within the clip columns and top and bottom within the clip rows.
void draw_column(int x, int top, int bottom, int colour);
