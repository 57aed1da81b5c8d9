// Brings a model within the demo's limits, at most 48 vertices and 48 polygons, with Debian's
// meshoptimizer: the triangles as read when they fit, else the most triangles meshopt_simplify
// (which keeps the shape and its outline, collapsing the edges that change it least) leaves
// within the limits, else the same after a first pass of meshopt_simplifySloppy (which reaches
// any count by merging nearby vertices, for models of loose parts that cannot be collapsed),
// else meshopt_simplifySloppy alone. Every kept triangle
// takes its colour and texture coordinates from the triangles of the model it replaces; the
// faces are turned outward and coplanar pairs merged into quadrilaterals.
#pragma once

#include <string>

#include "convert/polygon_set.h"
#include "convert/source_mesh.h"

struct ReduceResult {
  int triangles_in;     // triangles of the model (degenerate and repeated ones left out)
  int triangles_out;    // triangles kept, before the merge into quadrilaterals
  int quads;            // quadrilaterals made from two of them
  int turned;           // triangles turned round to face outward
  float error;          // the simplification's deviation, relative to the model's size (0..1)
  const char* method;   // "none", "meshopt_simplify", "meshopt_simplifySloppy, then
                        // meshopt_simplify" or "meshopt_simplifySloppy"
};

// The polygon colours are palette indices (colour_ramps.h); match_uv keeps polygons whose
// texture coordinates differ at a shared edge apart; polygon_limit is the most polygons the
// object may have (MAX_OBJECT_POLYGONS, or fewer to leave room). Returns 1 with the object in
// *set, or 0 with the reason when no simplification reaches the limits.
int reduce_to_limits(const SourceMesh* mesh, bool match_uv, int polygon_limit, PolygonSet* set,
                     ReduceResult* result, std::string* reason);
