// Points, matrices, the trigonometric tables and the elementary rotations (see vectors.h; the
// conventions are in geometry/CONVENTIONS.md).
#include "geometry/vectors.h"

#include <climits>
#include <cmath>

#include "machine/runtime.h"

// Holds the vector and matrix arithmetic beneath the object transforms. The rotation builders take
// sines and cosines from two shared tables, and products are summed in double before being stored
// as float. build_trig_tables has to run first: until then both tables are zero, and a rotation
// would flatten the two coordinates it mixes to 0.
float sin_table[TRIG_TABLE_SIZE];
float cos_table[TRIG_TABLE_SIZE];

void build_trig_tables() {
  for (int d = 0; d < TRIG_TABLE_SIZE; d++) {
    // The angle is cut to single precision before the library call, as the tables always were.
    float radians = static_cast<float>(d * 3.14159 / 180.0);
    cos_table[d] = static_cast<float>(std::cos(static_cast<double>(radians)));
    sin_table[d] = static_cast<float>(std::sin(static_cast<double>(radians)));
  }
}

void vector_subtract(const Point4* a, const Point4* b, Point4* out) {
  out->x = b->x - a->x;
  out->y = b->y - a->y;
  out->z = b->z - a->z;
}

// The results wait in locals because each component needs the other two of both inputs; storing x
// early would spoil y and z when out is a or b.
void vector_cross(const Point4* a, const Point4* b, Point4* out) {
  double x = static_cast<double>(a->y) * b->z - static_cast<double>(a->z) * b->y;
  double y = -(static_cast<double>(a->x) * b->z - static_cast<double>(a->z) * b->x);
  double z = static_cast<double>(a->x) * b->y - static_cast<double>(a->y) * b->x;
  out->x = static_cast<float>(x);
  out->y = static_cast<float>(y);
  out->z = static_cast<float>(z);
}

double vector_dot(const Point4* a, const Point4* b) {
  return static_cast<double>(a->x) * b->x + static_cast<double>(a->y) * b->y +
         static_cast<double>(a->z) * b->z;
}

float vector_length(const Point4* v) {
  // Squaring in double avoids float overflow: a component of 1e20 squares to 1e40, beyond float
  // but not double.
  double x = v->x, y = v->y, z = v->z;
  return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}

void matrix_identity(Matrix4* m) {
  // The diagonal elements, at 4 * r + r, are the multiples of 5: 0, 5, 10 and 15.
  for (int i = 0; i < 16; i++) m->m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void matrix_zero(Matrix4* m) {
  for (int i = 0; i < 16; i++) m->m[i] = 0.0f;
}

void matrix_copy(const Matrix4* src, Matrix4* dst) {
  for (int i = 0; i < 16; i++) dst->m[i] = src->m[i];
}

void matrix_multiply(const Matrix4* a, const Matrix4* b, Matrix4* out) {
  for (int i = 0; i < 4; i++) {
    for (int j = 0; j < 4; j++) {
      double sum = 0.0;
      // Row i of a meets column j of b, so with row vectors the product applies a first, then b.
      for (int k = 0; k < 4; k++) sum += static_cast<double>(a->m[4 * i + k]) * b->m[4 * k + j];
      out->m[4 * i + j] = static_cast<float>(sum);
    }
  }
}

void vector_times_matrix(const Point4* v, const Matrix4* m, Point4* out) {
  // w takes part: 1 adds row 3 of the matrix as a translation, 0 leaves it out.
  const float in[4] = {v->x, v->y, v->z, v->w};
  float result[4];
  for (int j = 0; j < 4; j++) {
    double sum = 0.0;
    for (int k = 0; k < 4; k++) sum += static_cast<double>(in[k]) * m->m[4 * k + j];
    result[j] = static_cast<float>(sum);
  }
  out->x = result[0];
  out->y = result[1];
  out->z = result[2];
  out->w = result[3];
}

int trig_index(int degrees) {
  int index = degrees % TRIG_TABLE_SIZE;
  // The remainder keeps the sign of the angle: -90 gives -90, then 270, while -360 gives 0 and
  // stays there.
  return index < 0 ? index + TRIG_TABLE_SIZE : index;
}

void rotation_x(Matrix4* m, int degrees) {
  int a = trig_index(degrees);
  matrix_identity(m);
  // Row 1 is where the y axis lands: at 90 degrees (0, 1, 0) goes to about (0, 0, 1).
  m->m[4 * 1 + 1] = cos_table[a];
  m->m[4 * 1 + 2] = sin_table[a];
  m->m[4 * 2 + 1] = -sin_table[a];
  m->m[4 * 2 + 2] = cos_table[a];
}

void rotation_y(Matrix4* m, int degrees) {
  int a = trig_index(degrees);
  matrix_identity(m);
  m->m[4 * 0 + 0] = cos_table[a];
  // The minus sign sits in the upper row here, unlike in rotation_x and rotation_z, so 90 degrees
  // takes +z to +x.
  m->m[4 * 0 + 2] = -sin_table[a];
  m->m[4 * 2 + 0] = sin_table[a];
  m->m[4 * 2 + 2] = cos_table[a];
}

void rotation_z(Matrix4* m, int degrees) {
  int a = trig_index(degrees);
  matrix_identity(m);
  m->m[4 * 0 + 0] = cos_table[a];
  m->m[4 * 0 + 1] = sin_table[a];
  m->m[4 * 1 + 0] = -sin_table[a];
  m->m[4 * 1 + 1] = cos_table[a];
}

void print_matrix(const Matrix4* m) {
  for (int r = 0; r < 4; r++) {
    console_printf("\n");
    for (int c = 0; c < 4; c++) console_printf("%f ", static_cast<double>(m->m[4 * r + c]));
  }
  console_printf("\n");
}

void print_vector(const Point4* v) {
  console_printf("%f %f %f %f \n", static_cast<double>(v->x), static_cast<double>(v->y),
                 static_cast<double>(v->z), static_cast<double>(v->w));
}

int truncate_to_int(double value) {
  // NaN is tested first because it fails both comparisons below and would reach the cast, which is
  // undefined for NaN and for values outside int.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}
