// Merges pairs of triangles into quadrilaterals where that saves a polygon and draws the same:
// the two share an edge, have one colour, lie in one plane and make a convex quadrilateral
// (the demo fills a quadrilateral as two triangles from its first corner, and takes its normal
// from its first three corners).
#pragma once

#include "convert/polygon_set.h"

// Merges the triangles of the set (consistently wound), the flattest pairs first. With
// match_uv the shared corners' texture coordinates must agree too. Returns the quads made.
int merge_coplanar_pairs(PolygonSet* set, bool match_uv);
