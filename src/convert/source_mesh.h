// The model as the converter reads it: triangles over a shared list of positions, each with the
// colour it should be drawn in and, where the file gives them, texture coordinates. Positions
// are in the demo's axes (x right, y up, z away from the viewer), which mirror the OBJ's z.
#pragma once

#include <string>
#include <vector>

struct SourceTriangle {
  int corner[3];   // indices into SourceMesh::positions (three floats each)
  float uv[3][2];  // texture coordinates of the corners, 0..1 across the image, v up
  float rgb[3];    // the colour, each 0..1: the material's diffuse or the corners' mean
};

struct SourceMesh {
  std::vector<float> positions;  // x, y, z of each position
  std::vector<SourceTriangle> triangles;
  bool has_uv = false;              // every triangle has texture coordinates from the file
  bool uv_spread = false;           // and they cover an area of the image for most of them
  bool has_vertex_colours = false;  // the colours come from the vertex lines
  int material_count = 0;           // materials the file's libraries define
  int faces_read = 0;               // faces of the file, before triangulation
  int degenerate_dropped = 0;       // triangles dropped for having no area
};
