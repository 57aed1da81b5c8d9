// Wireframe triangles: the three edges of a triangle, each clipped to clip_rect and drawn as an
// incremental integer line straight into the planar draw page.
#pragma once

// Draws the edges corner 0 to 1, corner 1 to 2 and corner 0 to 2, in that order, with the low
// 8 bits of the colour. Each edge is clipped from the corners as passed in, so clipping one
// edge never moves a corner of another.
void draw_wire_triangle(int x0, int y0, int x1, int y1, int x2, int y2, int colour);

// Moves the endpoints that lie outside clip_rect onto its border, in place, along the segment.
// Returns 1 when there is something to draw, 0 when the segment misses the rectangle. A
// segment that passes just outside a corner can come back as 1 with one endpoint still
// outside (a crossing a fraction of a pixel beyond the border is rounded onto it); draw_line
// drops such a segment.
int clip_line(int* x0, int* y0, int* x1, int* y1);

// Sets the pixels from (x0, y0) to (x1, y1), both ends included, to the low 8 bits of the
// colour. The minor coordinate at major distance i is the start advanced by
// ceil(i * minor / major) steps, so the pixels depend on the direction. A segment with an
// endpoint outside clip_rect draws nothing, so the page is never written outside.
void draw_line(int x0, int y0, int x1, int y1, int colour);
