// Merging coplanar triangle pairs into quadrilaterals (see quad_merge.h).
#include "convert/quad_merge.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace {

// The normals of two merged triangles may differ by at most about one degree.
const double COPLANAR_COSINE = 0.99985;

struct Candidate {
  double cosine;
  int first, second;  // triangles; first runs the shared edge b -> c as its corners 1 -> 2
  int first_turn;     // rotation of first's corners that puts the far corner at 0
  int second_far;     // second's corner off the shared edge
};

bool unit_normal(const PolygonSet* set, const int* i, double n[3]) {
  corner_normal(set, i[0], i[1], i[2], n);
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(length > 0)) return false;
  for (int c = 0; c < 3; c++) n[c] /= length;
  return true;
}

// Whether the quadrilateral turns the same way as `normal` at every corner, clearly.
bool strictly_convex(const PolygonSet* set, const int q[4], const double normal[3]) {
  for (int k = 0; k < 4; k++) {
    double n[3];
    corner_normal(set, q[k], q[(k + 1) % 4], q[(k + 2) % 4], n);
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2] > 0.05 * length) ||
        !(length > 0))
      return false;
  }
  return true;
}

bool same_uv(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1]; }

}  // namespace

int merge_coplanar_pairs(PolygonSet* set, bool match_uv) {
  std::vector<ConvertPolygon>& tris = set->polygons;
  const int n = static_cast<int>(tris.size());
  std::map<std::pair<int, int>, std::pair<int, int>> directed;  // edge a->b: triangle, corner of a
  for (int i = 0; i < n; i++)
    for (int k = 0; k < 3; k++) directed[{tris[i].index[k], tris[i].index[(k + 1) % 3]}] = {i, k};

  std::vector<Candidate> candidates;
  for (int i = 0; i < n; i++) {
    double ni[3];
    if (!unit_normal(set, tris[i].index, ni)) continue;
    for (int k = 0; k < 3; k++) {
      const int b = tris[i].index[(k + 1) % 3], c = tris[i].index[(k + 2) % 3];
      auto other = directed.find({c, b});
      if (other == directed.end()) continue;
      const int j = other->second.first;
      if (j <= i || tris[j].colour != tris[i].colour) continue;
      double nj[3];
      if (!unit_normal(set, tris[j].index, nj)) continue;
      const double cosine = ni[0] * nj[0] + ni[1] * nj[1] + ni[2] * nj[2];
      if (cosine < COPLANAR_COSINE) continue;
      const int kc = other->second.second;  // j's corner at c; b follows it, then the far one
      const int far = (kc + 2) % 3;
      if (match_uv && (!same_uv(tris[i].uv[(k + 1) % 3], tris[j].uv[(kc + 1) % 3]) ||
                       !same_uv(tris[i].uv[(k + 2) % 3], tris[j].uv[kc])))
        continue;
      const int q[4] = {tris[i].index[k], b, tris[j].index[far], c};
      if (!strictly_convex(set, q, ni)) continue;
      candidates.push_back({cosine, i, j, k, far});
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& x, const Candidate& y) { return x.cosine > y.cosine; });
  std::vector<int> used(n, 0);
  std::vector<int> quad_at(n, -1);  // the quad whose first triangle this was
  std::vector<ConvertPolygon> quads;
  for (const Candidate& m : candidates) {
    if (used[m.first] || used[m.second]) continue;
    used[m.first] = used[m.second] = 1;
    const ConvertPolygon& t = tris[m.first];
    const ConvertPolygon& u = tris[m.second];
    // The far corner a of t, then b and c of the shared edge with u's far corner between.
    const int ta = m.first_turn, tb = (m.first_turn + 1) % 3, tc = (m.first_turn + 2) % 3;
    ConvertPolygon q = t;
    q.count = 4;
    const int corner_of[4] = {ta, tb, -1, tc};
    for (int k = 0; k < 4; k++) {
      const ConvertPolygon& from = corner_of[k] < 0 ? u : t;
      const int corner = corner_of[k] < 0 ? m.second_far : corner_of[k];
      q.index[k] = from.index[corner];
      q.uv[k][0] = from.uv[corner][0];
      q.uv[k][1] = from.uv[corner][1];
    }
    quad_at[m.first] = static_cast<int>(quads.size());
    quads.push_back(q);
  }
  // The polygons in their order: a quad where its first triangle was.
  std::vector<ConvertPolygon> ordered;
  for (int i = 0; i < n; i++) {
    if (quad_at[i] >= 0)
      ordered.push_back(quads[quad_at[i]]);
    else if (!used[i])
      ordered.push_back(tris[i]);
  }
  tris.swap(ordered);
  return static_cast<int>(quads.size());
}
