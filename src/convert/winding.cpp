// Outward winding (see winding.h).
#include "convert/winding.h"

#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace {

void turn_round(ConvertPolygon* t) {
  std::swap(t->index[1], t->index[2]);
  std::swap(t->uv[1][0], t->uv[2][0]);
  std::swap(t->uv[1][1], t->uv[2][1]);
}

// Whether triangle t runs along the edge a -> b.
bool runs_along(const ConvertPolygon* t, int a, int b) {
  for (int k = 0; k < 3; k++)
    if (t->index[k] == a && t->index[(k + 1) % 3] == b) return true;
  return false;
}

}  // namespace

int orient_outward(PolygonSet* set) {
  std::vector<ConvertPolygon>& tris = set->polygons;
  const int n = static_cast<int>(tris.size());
  // The triangles at each undirected edge.
  std::map<std::pair<int, int>, std::vector<int>> at_edge;
  for (int i = 0; i < n; i++) {
    for (int k = 0; k < 3; k++) {
      int a = tris[i].index[k], b = tris[i].index[(k + 1) % 3];
      if (a > b) std::swap(a, b);
      at_edge[{a, b}].push_back(i);
    }
  }
  double centre[3] = {0, 0, 0};
  for (const ConvertPolygon& t : tris)
    for (int k = 0; k < 3; k++)
      for (int c = 0; c < 3; c++) centre[c] += set->positions[3 * t.index[k] + c];
  for (double& c : centre) c /= 3.0 * (n > 0 ? n : 1);
  std::vector<int> group(n, -1), flipped(n, 0);
  int turned = 0;
  for (int start = 0; start < n; start++) {
    if (group[start] >= 0) continue;
    // One winding through the group, breadth first from its first triangle.
    std::vector<int> members{start};
    group[start] = start;
    for (size_t next = 0; next < members.size(); next++) {
      const ConvertPolygon& t = tris[members[next]];
      for (int k = 0; k < 3; k++) {
        const int a = t.index[k], b = t.index[(k + 1) % 3];
        // Only across an edge of two faces: where more meet, which way agrees is not known.
        const std::vector<int>& sharing = at_edge[{a < b ? a : b, a < b ? b : a}];
        if (sharing.size() != 2) continue;
        for (int j : sharing) {
          if (group[j] >= 0) continue;
          group[j] = start;
          // Agreeing neighbours run the shared edge the other way.
          if (runs_along(&tris[j], a, b)) {
            turn_round(&tris[j]);
            flipped[j] ^= 1;
          }
          members.push_back(j);
        }
      }
    }
    // The signed volume of the group about the object's centre: negative when the standard
    // normals (b - a) x (c - a) point inward, as the demo's outward front faces have them. About
    // the whole object's centre, so that a group that is only part of a surface (the rest joined
    // to it by edges of more than two faces, or left apart by the simplification) faces away
    // from the middle of the object as the rest does.
    double volume = 0, area = 0, extent = 0;
    for (int i : members) {
      double p[3][3];
      for (int k = 0; k < 3; k++)
        for (int c = 0; c < 3; c++) {
          p[k][c] = set->positions[3 * tris[i].index[k] + c] - centre[c];
          extent = std::fmax(extent, std::fabs(p[k][c]));
        }
      volume += p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
                p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0]);
      double normal[3];
      corner_normal(set, tris[i].index[0], tris[i].index[1], tris[i].index[2], normal);
      area += std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    }
    // A flat group (a single face, a sheet) has next to no volume: it keeps its winding.
    const bool has_volume = std::fabs(volume) > 1e-3 * area * extent;
    if (has_volume && volume > 0) {
      for (int i : members) {
        turn_round(&tris[i]);
        flipped[i] ^= 1;
      }
    }
  }
  for (int i = 0; i < n; i++) turned += flipped[i];
  return turned;
}
