// Shared arithmetic of the converter's polygon sets (see polygon_set.h).
#include "convert/polygon_set.h"

// Leaves the normal unnormalised, its length twice the triangle's area, so corners in a line give
// zero and callers test the length before dividing.
void corner_normal(const PolygonSet* set, int a, int b, int c, double normal[3]) {
  const float* p = &set->positions[3 * a];
  const float* q = &set->positions[3 * b];
  const float* r = &set->positions[3 * c];
  // Widening one operand makes the subtraction itself run in double, before any rounding to float.
  const double e1[3] = {double(q[0]) - p[0], double(q[1]) - p[1], double(q[2]) - p[2]};
  const double e2[3] = {double(r[0]) - p[0], double(r[1]) - p[1], double(r[2]) - p[2]};
  normal[0] = e1[1] * e2[2] - e1[2] * e2[1];
  normal[1] = e1[2] * e2[0] - e1[0] * e2[2];
  normal[2] = e1[0] * e2[1] - e1[1] * e2[0];
}
