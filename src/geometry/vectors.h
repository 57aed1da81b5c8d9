// Points, 4x4 matrices, the sine and cosine tables of whole degrees, the elementary rotations
// and the one float-to-int conversion that the program uses. Axes, units, row vectors and
// precision: geometry/CONVENTIONS.md.
#pragma once

struct Point4 {
  float x, y, z, w;
};

struct Matrix4 {
  float m[16];  // element (r, c) at m[4 * r + c]
};

// Sine and cosine of every whole degree 0..359, filled once by build_trig_tables.
const int TRIG_TABLE_SIZE = 360;
extern float sin_table[TRIG_TABLE_SIZE];
extern float cos_table[TRIG_TABLE_SIZE];

// Fills both tables from d * 3.14159 / 180 radians (the constant is 3.14159, not full pi, so
// cos_table[90] is about 1.27e-6 rather than 0). Called once at start-up, before any rotation.
void build_trig_tables();

// out = b - a over x, y and z (the second operand minus the first); out's w is not touched.
// out may be a or b.
void vector_subtract(const Point4* a, const Point4* b, Point4* out);
// out = a x b over x, y and z; out's w is not touched. out may be a or b.
void vector_cross(const Point4* a, const Point4* b, Point4* out);
// a . b over x, y and z, in double precision (not cut to single).
double vector_dot(const Point4* a, const Point4* b);
// sqrt(x^2 + y^2 + z^2), as a float.
float vector_length(const Point4* v);

void matrix_identity(Matrix4* m);
void matrix_zero(Matrix4* m);
void matrix_copy(const Matrix4* src, Matrix4* dst);
// out = a * b. out must be a third matrix, distinct from a and b.
void matrix_multiply(const Matrix4* a, const Matrix4* b, Matrix4* out);
// out = v * m over all four components. out must not be v.
void vector_times_matrix(const Point4* v, const Matrix4* m, Point4* out);

// The elementary object rotations by a whole number of degrees, from the tables: Rx maps
// (x, y, z) to (x, y c - z s, y s + z c), Ry to (x c + z s, y, -x s + z c), Rz to
// (x c - y s, x s + y c, z). An angle outside 0..359 is first brought into that range.
void rotation_x(Matrix4* m, int degrees);
void rotation_y(Matrix4* m, int degrees);
void rotation_z(Matrix4* m, int degrees);

// The table index of an angle in whole degrees: the angle brought into 0..359.
int trig_index(int degrees);

// Diagnostic printers on the console, not called by the running program: print_matrix writes
// each row as a newline and four "%f " values, then a newline; print_vector writes the four
// components with "%f " and a newline.
void print_matrix(const Matrix4* m);
void print_vector(const Point4* v);

// Truncation toward zero, saturating at INT_MIN / INT_MAX; NaN gives 0.
int truncate_to_int(double value);
