// The converter's working form of an object: triangles or quadrilaterals over a list of
// positions, each with a palette colour and texture coordinates per corner. The winding rules
// and the quadrilateral merge work on it, and the PLG writer writes it.
#pragma once

#include <vector>

struct ConvertPolygon {
  int count;        // 3 or 4
  int index[4];     // into PolygonSet::positions, in drawing order
  float uv[4][2];   // texture coordinates of the corners, 0..1 across the image, v up
  int colour;       // palette index
};

struct PolygonSet {
  std::vector<float> positions;  // x, y, z of each position
  std::vector<ConvertPolygon> polygons;
};

// The standard cross product (b - a) x (c - a) of three positions of the set.
void corner_normal(const PolygonSet* set, int a, int b, int c, double normal[3]);
