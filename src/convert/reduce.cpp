// Reduction to the demo's limits (see reduce.h).
#include "convert/reduce.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "convert/colour_ramps.h"
#include "convert/quad_merge.h"
#include "convert/winding.h"
#include "geometry/object.h"

namespace {

struct Vec {
  double x, y, z;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The model with its positions welded (equal coordinates are one vertex) and its triangles as
// an index list, each remembering the source triangle it came from.
struct Welded {
  std::vector<float> positions;
  std::vector<unsigned> indices;
  std::vector<int> source;  // source triangle of each welded triangle
};

Vec position(const std::vector<float>& p, unsigned i) { return {p[3 * i], p[3 * i + 1], p[3 * i + 2]}; }

void weld(const SourceMesh* mesh, Welded* w) {
  std::map<std::array<float, 3>, unsigned> ids;
  std::vector<unsigned> id_of(mesh->positions.size() / 3);
  for (size_t i = 0; i < id_of.size(); i++) {
    const std::array<float, 3> key = {mesh->positions[3 * i], mesh->positions[3 * i + 1],
                                      mesh->positions[3 * i + 2]};
    auto found = ids.find(key);
    if (found == ids.end()) {
      found = ids.emplace(key, static_cast<unsigned>(w->positions.size() / 3)).first;
      w->positions.insert(w->positions.end(), key.begin(), key.end());
    }
    id_of[i] = found->second;
  }
  std::set<std::array<unsigned, 3>> seen;  // a face given twice (either winding) is kept once
  for (size_t t = 0; t < mesh->triangles.size(); t++) {
    const int* c = mesh->triangles[t].corner;
    std::array<unsigned, 3> key = {id_of[c[0]], id_of[c[1]], id_of[c[2]]};
    if (key[0] == key[1] || key[1] == key[2] || key[0] == key[2]) continue;
    std::array<unsigned, 3> sorted = key;
    std::sort(sorted.begin(), sorted.end());
    if (!seen.insert(sorted).second) continue;
    w->indices.insert(w->indices.end(), key.begin(), key.end());
    w->source.push_back(static_cast<int>(t));
  }
}

// The point of triangle abc nearest to p.
Vec closest_on_triangle(Vec p, Vec a, Vec b, Vec c) {
  const Vec ab = b - a, ac = c - a, ap = p - a;
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const Vec bp = p - b;
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const Vec cp = p - c;
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
    return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const double denom = va + vb + vc;
  if (!(denom != 0)) return a;
  return a + ab * (vb / denom) + ac * (vc / denom);
}

double distance_squared(Vec a, Vec b) { return dot(a - b, a - b); }

// Whether a kept triangle has an area worth drawing (a sloppy simplification can leave slivers).
bool has_area(const std::vector<float>& p, const unsigned* t) {
  const Vec a = position(p, t[0]), b = position(p, t[1]), c = position(p, t[2]);
  const Vec n = cross(b - a, c - a);
  const double longest = std::max({distance_squared(a, b), distance_squared(b, c), distance_squared(a, c)});
  return longest > 0 && std::sqrt(dot(n, n)) > 1e-6 * longest;
}

// Kept triangles with an area, each face once.
std::vector<unsigned> cleaned(const std::vector<float>& p, const std::vector<unsigned>& in) {
  std::vector<unsigned> out;
  std::set<std::array<unsigned, 3>> seen;
  for (size_t t = 0; t + 2 < in.size(); t += 3) {
    std::array<unsigned, 3> sorted = {in[t], in[t + 1], in[t + 2]};
    std::sort(sorted.begin(), sorted.end());
    if (sorted[0] == sorted[1] || sorted[1] == sorted[2]) continue;
    if (!has_area(p, &in[t]) || !seen.insert(sorted).second) continue;
    out.insert(out.end(), in.begin() + t, in.begin() + t + 3);
  }
  return out;
}

int used_vertex_count(const std::vector<unsigned>& indices) {
  std::set<unsigned> used(indices.begin(), indices.end());
  return static_cast<int>(used.size());
}

struct Reducer {
  const SourceMesh* mesh;
  bool match_uv;
  int polygon_limit;
  Welded w;
  std::vector<int> source_colour;  // palette index of each source triangle
  std::vector<Vec> source_centre;
  std::vector<double> source_area;

  void prepare() {
    weld(mesh, &w);
    for (const SourceTriangle& t : mesh->triangles) {
      source_colour.push_back(nearest_ramp_colour(t.rgb));
      const Vec a = position(mesh->positions, t.corner[0]);
      const Vec b = position(mesh->positions, t.corner[1]);
      const Vec c = position(mesh->positions, t.corner[2]);
      source_centre.push_back((a + b + c) * (1.0 / 3.0));
      const Vec n = cross(b - a, c - a);
      source_area.push_back(std::sqrt(dot(n, n)) / 2);
    }
  }

  // The kept triangles as polygons with the colour and texture coordinates of the model's
  // triangles they stand for: each model triangle votes, by its area, for the kept triangle
  // nearest its centre; a kept triangle takes the colour with the most area and, at each corner,
  // the texture coordinates of the nearest corner among its voters (or, with none, of the model
  // triangle nearest its centre).
  void transfer(const std::vector<unsigned>& kept, bool direct, PolygonSet* set) {
    set->positions = w.positions;
    set->polygons.clear();
    const size_t n = kept.size() / 3;
    std::vector<std::vector<int>> voters(n);
    if (direct) {
      for (size_t t = 0; t < n; t++) voters[t].push_back(w.source[t]);
    } else {
      for (size_t s = 0; s < mesh->triangles.size(); s++) {
        double best = -1;
        size_t nearest = 0;
        for (size_t t = 0; t < n; t++) {
          const Vec q = closest_on_triangle(source_centre[s], position(w.positions, kept[3 * t]),
                                            position(w.positions, kept[3 * t + 1]),
                                            position(w.positions, kept[3 * t + 2]));
          const double d = distance_squared(q, source_centre[s]);
          if (best < 0 || d < best) {
            best = d;
            nearest = t;
          }
        }
        if (n > 0) voters[nearest].push_back(static_cast<int>(s));
      }
    }
    for (size_t t = 0; t < n; t++) {
      ConvertPolygon p = {};
      p.count = 3;
      for (int k = 0; k < 3; k++) p.index[k] = static_cast<int>(kept[3 * t + k]);
      if (voters[t].empty()) {
        const Vec centre = (position(w.positions, kept[3 * t]) + position(w.positions, kept[3 * t + 1]) +
                            position(w.positions, kept[3 * t + 2])) * (1.0 / 3.0);
        double best = -1;
        int nearest = 0;
        for (size_t s = 0; s < source_centre.size(); s++) {
          const double d = distance_squared(source_centre[s], centre);
          if (best < 0 || d < best) {
            best = d;
            nearest = static_cast<int>(s);
          }
        }
        voters[t].push_back(nearest);
      }
      std::map<int, double> area_of_colour;
      for (int s : voters[t]) area_of_colour[source_colour[s]] += source_area[s] + 1e-30;
      double most = -1;
      for (const auto& entry : area_of_colour) {
        if (entry.second > most) {
          most = entry.second;
          p.colour = entry.first;
        }
      }
      for (int k = 0; k < 3; k++) {
        const Vec corner = position(w.positions, kept[3 * t + k]);
        double best = -1;
        for (int s : voters[t]) {
          const SourceTriangle& st = mesh->triangles[s];
          for (int j = 0; j < 3; j++) {
            const double d = distance_squared(position(mesh->positions, st.corner[j]), corner);
            if (best < 0 || d < best) {
              best = d;
              p.uv[k][0] = st.uv[j][0];
              p.uv[k][1] = st.uv[j][1];
            }
          }
        }
      }
      set->polygons.push_back(p);
    }
  }

  // Whether the kept triangles make an object within the limits; if so it is in *set.
  bool fits(const std::vector<unsigned>& kept, bool direct, PolygonSet* set, ReduceResult* r) {
    if (kept.empty() || kept.size() / 3 > 2 * static_cast<size_t>(polygon_limit)) return false;
    if (used_vertex_count(kept) > MAX_OBJECT_VERTICES) return false;
    transfer(kept, direct, set);
    r->turned = orient_outward(set);
    r->triangles_out = static_cast<int>(set->polygons.size());
    r->quads = merge_coplanar_pairs(set, match_uv);
    if (set->polygons.size() > static_cast<size_t>(polygon_limit)) return false;
    compact(set);
    return true;
  }

  // Only the positions the polygons use, in the order they are first used.
  static void compact(PolygonSet* set) {
    std::map<int, int> renumbered;
    std::vector<float> positions;
    for (ConvertPolygon& p : set->polygons) {
      for (int k = 0; k < p.count; k++) {
        auto found = renumbered.find(p.index[k]);
        if (found == renumbered.end()) {
          found = renumbered.emplace(p.index[k], static_cast<int>(positions.size() / 3)).first;
          positions.insert(positions.end(), set->positions.begin() + 3 * p.index[k],
                           set->positions.begin() + 3 * p.index[k] + 3);
        }
        p.index[k] = found->second;
      }
    }
    set->positions.swap(positions);
  }

  // One simplifier's result from `base` for a target of `target` triangles, cleaned.
  std::vector<unsigned> simplified(const std::vector<unsigned>& base, bool sloppy, int target,
                                   float* error, size_t* raw_count) {
    const size_t vertex_count = w.positions.size() / 3;
    std::vector<unsigned> out(base.size());
    const size_t count =
        sloppy ? meshopt_simplifySloppy(out.data(), base.data(), base.size(), w.positions.data(),
                                        vertex_count, 3 * sizeof(float),
                                        3 * static_cast<size_t>(target), 1e3f, error)
               : meshopt_simplify(out.data(), base.data(), base.size(), w.positions.data(),
                                  vertex_count, 3 * sizeof(float), 3 * static_cast<size_t>(target),
                                  1e3f, 0, error);
    *raw_count = count;
    out.resize(count);
    return cleaned(w.positions, out);
  }

  // The most triangles one simplifier leaves of `base` within the limits.
  bool simplify_to_fit(const std::vector<unsigned>& base, bool sloppy, PolygonSet* set,
                       ReduceResult* r) {
    size_t previous = 0;
    const int start = std::min(static_cast<int>(base.size() / 3), 2 * polygon_limit);
    for (int target = start; target >= 1; target--) {
      float error = 0;
      size_t count = 0;
      const std::vector<unsigned> kept = simplified(base, sloppy, target, &error, &count);
      if (count == 0) break;
      // Stuck above the target: smaller targets give the same.
      if (count > 3 * static_cast<size_t>(target) && count == previous) break;
      previous = count;
      if (fits(kept, false, set, r)) {
        r->error = error;
        return true;
      }
    }
    return false;
  }

  // The model's own triangles, then meshopt_simplify; for a model it cannot bring down (many
  // loose parts, which it does not join), meshopt_simplifySloppy first to a few hundred
  // triangles, which joins nearby vertices, and meshopt_simplify on from there; last, the
  // sloppy one alone.
  bool reduce(PolygonSet* set, ReduceResult* r) {
    r->method = "none";
    if (fits(w.indices, true, set, r)) return true;
    r->method = "meshopt_simplify";
    if (simplify_to_fit(w.indices, false, set, r)) return true;
    r->method = "meshopt_simplifySloppy, then meshopt_simplify";
    for (int first : {1000, 500, 250, 150}) {
      if (static_cast<size_t>(first) * 3 >= w.indices.size()) continue;
      float first_error = 0;
      size_t count = 0;
      const std::vector<unsigned> base = simplified(w.indices, true, first, &first_error, &count);
      if (base.empty()) continue;
      if (simplify_to_fit(base, false, set, r)) {
        r->error += first_error;  // a bound: the second deviation adds to the first at most
        return true;
      }
    }
    r->method = "meshopt_simplifySloppy";
    return simplify_to_fit(w.indices, true, set, r);
  }
};

}  // namespace

int reduce_to_limits(const SourceMesh* mesh, bool match_uv, int polygon_limit, PolygonSet* set,
                     ReduceResult* result, std::string* reason) {
  Reducer reducer;
  reducer.mesh = mesh;
  reducer.match_uv = match_uv;
  reducer.polygon_limit = polygon_limit;
  reducer.prepare();
  *result = ReduceResult();
  result->triangles_in = static_cast<int>(reducer.w.indices.size() / 3);
  if (reducer.w.indices.empty()) {
    *reason = "no face with an area";
    return 0;
  }
  if (reducer.reduce(set, result)) return 1;
  char text[200];
  snprintf(text, sizeof text,
           "cannot simplify the %d triangles to the demo's limits of %d vertices and %d polygons",
           result->triangles_in, MAX_OBJECT_VERTICES, polygon_limit);
  *reason = text;
  return 0;
}
