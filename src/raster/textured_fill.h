// The textured and shaded triangle fill: columns of texels from the current texture frame,
// each texel passed through the shade table at one shade for the whole triangle.
#pragma once

// Fills the triangle with corners (xa, ya), (xb, yb), (xc, yc) and texture coordinates
// (ua, va), (ub, vb), (uc, vc) of the same corners, every texel shaded at column `shade` of the
// shade table. Texels come from frame current_frame of the texture (raster/texture_source.h).
void fill_textured_triangle(int xa, int ya, int xb, int yb, int xc, int yc, int ua, int va,
                            int ub, int vb, int uc, int vc, int shade);
// The shaded colours of a shade are made from shade_table once and kept until the table
// changes (shade_table_version, display/shade_table.h).
// The column routines, called through column_drawer with x inside the clip columns.
void draw_texture_column(int x, int y_long, int y_short, int u_long, int u_short, int v_long,
                         int v_short, int shade);
void draw_texture_column_clipped(int x, int y_long, int y_short, int u_long, int u_short,
                                 int v_long, int v_short, int shade);
typedef void (*ColumnDrawer)(int x, int y_long, int y_short, int u_long, int u_short, int v_long,
                             int v_short, int shade);
extern ColumnDrawer column_drawer;
// Whether columns may form their texel index with the processor's bit-extract instruction:
// set at start-up where it is fast. The pixels are the same either way.
extern bool texel_index_by_bit_extract;
