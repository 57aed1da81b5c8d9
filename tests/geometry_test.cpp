// Vectors, matrices, the trigonometric tables, the float-to-int conversion, and the rotation
// and placement of objects.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "geometry/object.h"
#include "geometry/rotation.h"
#include "geometry/vectors.h"
#include "machine/machine.h"
#include "test_support.h"
#include "program_fixtures.h"

namespace {

// Checks the geometry code against values worked out by hand, from single vectors up to whole
// objects. The rotation builders read the shared sin_table and cos_table, so this fixture fills
// them before each of its tests. RotationTest extends it with a small object and drives
// rotate_object through the global rotation_mode. Tests on the plain TEST macro get no such setup,
// and the matrix test therefore builds the tables itself.
class GeometryTest : public ::testing::Test {
 protected:
  void SetUp() override { build_trig_tables(); }
};

TEST_F(GeometryTest, TablesUseTheConstant314159) {
  struct Entry {
    int degrees;
    float sine, cosine;
  };
  // Exact at 0, and off by the short constant elsewhere: cos 90 is not 0, sin 30 is not 0.5.
  const Entry entries[] = {
      {0, 0.0f, 1.0f},
      {30, 0.499999613f, 0.866025627f},
      {90, 1.0f, 1.26759085e-06f},
      {180, 2.53518169e-06f, -1.0f},
      {270, -1.0f, -3.80277243e-06f},
  };
  for (const Entry& e : entries) {
    // The comparison allows a few units in the last place, relative to the value, so even the tiny
    // cosine of 90 degrees is pinned down and a plain 0 there would fail.
    EXPECT_FLOAT_EQ(sin_table[e.degrees], e.sine) << e.degrees << " degrees";
    EXPECT_FLOAT_EQ(cos_table[e.degrees], e.cosine) << e.degrees << " degrees";
  }
  EXPECT_EQ(sin_table[0], 0.0f);
  EXPECT_EQ(cos_table[0], 1.0f);
}

TEST(VectorTest, OperationsFollowTheirOperandOrder) {
  const Point4 a = {1, 2, 3, 7}, b = {4, 6, 8, 9};
  // The 42 in w is a marker: the subtraction and both cross products must write x, y and z only,
  // so it has to survive to the end.
  Point4 out = {0, 0, 0, 42};
  vector_subtract(&a, &b, &out);  // the second minus the first
  EXPECT_EQ(out.x, 3.0f);
  EXPECT_EQ(out.y, 4.0f);
  EXPECT_EQ(out.z, 5.0f);
  EXPECT_EQ(out.w, 42.0f);

  const Point4 x = {1, 0, 0, 0}, y = {0, 1, 0, 0};
  // Fixes the sign of the product: x cross y is +z, and swapped operands would give -1.
  vector_cross(&x, &y, &out);
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.y, 0.0f);
  EXPECT_EQ(out.z, 1.0f);
  vector_cross(&a, &b, &out);  // (2*8 - 3*6, -(1*8 - 3*4), 1*6 - 2*4)
  EXPECT_EQ(out.x, -2.0f);
  EXPECT_EQ(out.y, 4.0f);
  EXPECT_EQ(out.z, -2.0f);
  EXPECT_EQ(out.w, 42.0f);

  // w takes no part in the sum; including it would add 7 * 9 = 63 to the 40.
  EXPECT_EQ(vector_dot(&a, &b), 4.0 + 12.0 + 24.0);
  const Point4 v = {3, 4, 12, 100};
  // 9 + 16 + 144 = 169, whose root is 13; the w of 100 must not count.
  EXPECT_EQ(vector_length(&v), 13.0f);
  // The dot product keeps the precision a single-precision result would lose.
  const Point4 big = {16777217.0f, 0, 0, 0}, one = {1.0f, 0, 0, 0};
  const Point4 big_plus = {16777216.0f, 1.0f, 0, 0}, ones = {1.0f, 1.0f, 0, 0};
  EXPECT_EQ(vector_dot(&big, &one), 16777216.0);  // 16777217 is not a float: stored as 2^24
  // 2^24 + 1 needs 25 significant bits and a float holds 24, so both the sum and the returned
  // value have to be double.
  EXPECT_EQ(vector_dot(&big_plus, &ones), 16777217.0);
}

TEST(MatrixTest, RowVectorsAndProductOrder) {
  Matrix4 identity, translate, turn, product;
  matrix_identity(&identity);
  matrix_identity(&translate);
  // Elements 12 to 14 are the fourth row. Points are row vectors multiplied from the left, so
  // their w of 1 picks up this row as the translation.
  translate.m[12] = 5;
  translate.m[13] = 6;
  translate.m[14] = 7;
  build_trig_tables();
  rotation_z(&turn, 90);

  // Identity on either side returns the other operand.
  matrix_multiply(&identity, &turn, &product);
  for (int i = 0; i < 16; i++) EXPECT_EQ(product.m[i], turn.m[i]) << "element " << i;
  matrix_multiply(&translate, &identity, &product);
  for (int i = 0; i < 16; i++) EXPECT_EQ(product.m[i], translate.m[i]) << "element " << i;

  // A * B applies A first: translate then turn sends (1, 0, 0) to (6, 6, 7) turned about z.
  const Point4 p = {1, 0, 0, 1};
  Point4 q;
  matrix_multiply(&translate, &turn, &product);
  vector_times_matrix(&p, &product, &q);
  // The quarter turn sends (x, y) to (-y, x), so (6, 6) becomes (-6, 6). The tolerance absorbs the
  // table's cosine of about 1.27e-6 times 6.
  EXPECT_NEAR(q.x, -6.0f, 1e-4);
  EXPECT_NEAR(q.y, 6.0f, 1e-4);
  EXPECT_NEAR(q.z, 7.0f, 1e-6);
  EXPECT_EQ(q.w, 1.0f);
  matrix_multiply(&turn, &translate, &product);  // turn then translate
  vector_times_matrix(&p, &product, &q);
  // In this order (1, 0, 0) first turns to (0, 1, 0), and adding (5, 6, 7) then gives (5, 7, 7).
  EXPECT_NEAR(q.x, 5.0f, 1e-4);
  EXPECT_NEAR(q.y, 7.0f, 1e-4);

  Matrix4 copy;
  matrix_zero(&copy);
  for (int i = 0; i < 16; i++) EXPECT_EQ(copy.m[i], 0.0f);
  matrix_copy(&product, &copy);
  for (int i = 0; i < 16; i++) EXPECT_EQ(copy.m[i], product.m[i]);
}

TEST_F(GeometryTest, ElementaryRotationsTurnTheAxes) {
  struct Case {
    const char* name;
    void (*build)(Matrix4*, int);
    Point4 in;
    float x, y, z;  // expected after 90 degrees
  };
  const Case cases[] = {
      {"x turns y to z", rotation_x, {0, 1, 0, 1}, 0, 0, 1},
      {"x turns z to -y", rotation_x, {0, 0, 1, 1}, 0, -1, 0},
      {"y turns z to x", rotation_y, {0, 0, 1, 1}, 1, 0, 0},
      {"y turns x to -z", rotation_y, {1, 0, 0, 1}, 0, 0, -1},
      {"z turns x to y", rotation_z, {1, 0, 0, 1}, 0, 1, 0},
      {"z turns y to -x", rotation_z, {0, 1, 0, 1}, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix4 m;
    c.build(&m, 90);
    Point4 out;
    vector_times_matrix(&c.in, &m, &out);
    EXPECT_NEAR(out.x, c.x, 1e-5);
    EXPECT_NEAR(out.y, c.y, 1e-5);
    EXPECT_NEAR(out.z, c.z, 1e-5);
    // Angles outside 0..359 index the tables as their wrapped value.
    Matrix4 wrapped;
    // 90 - 720 is -630, two full turns below 90. The C++ remainder by 360 is -270, so a negative
    // angle needs another 360 to land on 90. The same table entries are then read, which is why
    // the match is exact.
    c.build(&wrapped, 90 - 720);
    for (int i = 0; i < 16; i++) EXPECT_EQ(wrapped.m[i], m.m[i]);
  }
}

TEST(PrinterTest, WritesRowsAndComponents) {
  MachineConfig config;
  machine_reset(&config);
  Matrix4 m;
  // Multiples of a half are exact in binary, so the six printed decimals involve no rounding.
  for (int i = 0; i < 16; i++) m.m[i] = static_cast<float>(i) * 0.5f;
  const Point4 v = {1.5f, -2.0f, 0.0f, 1.0f};
  ConsoleCapture console;
  print_matrix(&m);
  print_vector(&v);
  // Each matrix row starts with a newline and ends with a space, and one more newline closes the
  // matrix. The trailing spaces are part of the expected format.
  EXPECT_EQ(console.text,
            "\n0.000000 0.500000 1.000000 1.500000 "
            "\n2.000000 2.500000 3.000000 3.500000 "
            "\n4.000000 4.500000 5.000000 5.500000 "
            "\n6.000000 6.500000 7.000000 7.500000 \n"
            "1.500000 -2.000000 0.000000 1.000000 \n");
}

TEST(TruncateTest, TowardZeroAndSaturating) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int expected;
  };
  // Values just inside the limits separate truncation from rounding: -2147483647.9 must give
  // -2147483647, not INT_MIN. A bare cast is undefined for NaN and for values outside the int
  // range, so those results are requirements on the function itself.
  const Case cases[] = {
      {2.7, 2},
      {-2.7, -2},
      {-0.7, 0},
      {319.9, 319},
      {2147483646.9, 2147483646},
      {2147483647.5, INT_MAX},
      {1e10, INT_MAX},
      {inf, INT_MAX},
      {-2147483647.9, -2147483647},
      {-2147483648.0, INT_MIN},
      {-1e10, INT_MIN},
      {-inf, INT_MIN},
      {std::nan(""), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(truncate_to_int(c.value), c.expected) << c.value;
}

// A small object: three vertices whose backup (the loaded shape) differs from the current
// vertices, so that the source of a rotation shows.
class RotationTest : public GeometryTest {
 protected:
  SceneObject object{};
  void SetUp() override {
    // Overriding SetUp replaces the base version, so it is called explicitly to fill the tables.
    GeometryTest::SetUp();
    object.vertex_count = 3;
    const Point4 loaded[3] = {{1, 2, 3, 1}, {-4, 5, 0.5f, 1}, {0, 0, -7, 1}};
    // Both arrays start equal; a test that must show which one is read overwrites an entry in one
    // of them.
    for (int i = 0; i < 3; i++) {
      object.backup_vertices[i] = loaded[i];
      object.vertices[i] = loaded[i];
    }
  }
  void TearDown() override { restore_shared_values(); }
  // With the default tolerance of 0 the match must be exact. w is not compared.
  void expect_vertices(const Point4* expected, const char* what, float tolerance = 0.0f) {
    for (int i = 0; i < 3; i++) {
      EXPECT_NEAR(object.vertices[i].x, expected[i].x, tolerance) << what << ", vertex " << i;
      EXPECT_NEAR(object.vertices[i].y, expected[i].y, tolerance) << what << ", vertex " << i;
      EXPECT_NEAR(object.vertices[i].z, expected[i].z, tolerance) << what << ", vertex " << i;
    }
  }
};

TEST_F(RotationTest, ZeroAnglesChangeNothingInEitherMode) {
  object.vertices[0] = Point4{9, 9, 9, 1};  // not the loaded shape
  Point4 before[3] = {object.vertices[0], object.vertices[1], object.vertices[2]};
  for (int mode : {0, 1}) {
    rotation_mode = mode;
    // In absolute mode, starting from the backup would bring back (1, 2, 3); the expected (9, 9,
    // 9) shows that zero angles leave the vertices untouched there too.
    rotate_object(&object, 0, 0, 0);
    expect_vertices(before, mode ? "absolute" : "incremental");
  }
}

TEST_F(RotationTest, AbsoluteTurnsTheLoadedShapeIncrementalTurnsFurther) {
  rotation_mode = 1;
  object.vertices[1] = Point4{100, 100, 100, 1};  // ignored: absolute starts from the backup
  rotate_object(&object, 30, 0, 0);
  Point4 once[3] = {object.vertices[0], object.vertices[1], object.vertices[2]};
  rotate_object(&object, 30, 0, 0);
  expect_vertices(once, "absolute twice by 30 equals once");
  // Absolute angles do not add up: this is 60 degrees from the loaded shape, not 60 on top of the
  // earlier 30.
  rotate_object(&object, 60, 0, 0);
  Point4 sixty[3] = {object.vertices[0], object.vertices[1], object.vertices[2]};

  rotation_mode = 0;
  // Incremental mode starts from the current vertices, so they are first put back to the loaded
  // shape.
  for (int i = 0; i < 3; i++) object.vertices[i] = object.backup_vertices[i];
  rotate_object(&object, 30, 0, 0);
  expect_vertices(once, "incremental first 30", 1e-5f);
  rotate_object(&object, 30, 0, 0);
  // Two turns by 30 round differently from one by 60, hence the tolerance.
  expect_vertices(sixty, "incremental second 30 reaches 60", 1e-5f);
  // The w components and the backup are left alone.
  EXPECT_EQ(object.vertices[0].w, 1.0f);
  EXPECT_EQ(object.backup_vertices[1].x, -4.0f);
}

TEST_F(RotationTest, NinetyAboutXCarriesTheTablesSmallCosine) {
  rotation_mode = 1;
  rotate_object(&object, 90, 0, 0);
  // (x, y, z) -> (x, y c - z s, y s + z c) with s = 1 and c = cos_table[90], about 1.27e-6.
  const double c = 1.26759085e-06;
  const Point4 expected[3] = {{1, static_cast<float>(2 * c - 3), static_cast<float>(2 + 3 * c), 1},
                              {-4, static_cast<float>(5 * c - 0.5), static_cast<float>(5 + 0.5 * c), 1},
                              {0, 7, static_cast<float>(-7 * c), 1}};
  expect_vertices(expected, "(90, 0, 0)", 1e-6f);
  // The shift of 2c is about 2.5e-6, some ten float steps near 3, so it survives in the stored
  // value.
  EXPECT_NE(object.vertices[0].y, -3.0f);  // not exactly (x, -z, y)
}

TEST_F(RotationTest, TurnsAboutXThenYThenZ) {
  rotation_mode = 1;
  object.backup_vertices[0] = Point4{1, 0, 0, 1};
  object.backup_vertices[1] = Point4{0, 1, 0, 1};
  object.backup_vertices[2] = Point4{0, 0, 1, 1};
  // x first: (1,0,0) stays, then y by 90 takes it to -z; y then x would give +y instead.
  rotate_object(&object, 90, 90, 0);
  // The second vertex, for example, goes from (0, 1, 0) to (0, 0, 1) about x, then to (1, 0, 0)
  // about y.
  const Point4 xy[3] = {{0, 0, -1, 1}, {1, 0, 0, 1}, {0, -1, 0, 1}};
  expect_vertices(xy, "(90, 90, 0)", 1e-5f);
  rotate_object(&object, 0, 90, 90);
  // Absolute mode starts again from the unit axes. The third goes from (0, 0, 1) to (1, 0, 0)
  // about y, then to (0, 1, 0) about z.
  const Point4 yz[3] = {{0, 0, -1, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}};
  expect_vertices(yz, "(0, 90, 90)", 1e-5f);
}

TEST_F(RotationTest, PlacementAndScaling) {
  set_object_position(&object, 1, -2, 300);
  move_object(&object, 10, 20, -30);
  EXPECT_EQ(object.position.x, 11.0f);
  EXPECT_EQ(object.position.y, 18.0f);
  EXPECT_EQ(object.position.z, 270.0f);

  // The fixture zeroes the object, so a polygon has to be counted before its normal length can be
  // checked.
  object.polygon_count = 1;
  object.polygons[0].normal_length = 5.0f;
  object.bounding_radius = 7.0f;
  scale_object(&object, 3.0f);
  EXPECT_EQ(object.vertices[2].z, -21.0f);
  // The backup keeps its size, so the scale applies to the current vertices alone.
  EXPECT_EQ(object.backup_vertices[2].z, -7.0f);
  // A normal's length is that of a cross product of two edges, so it grows with the square of the
  // scale: 5 * 3 * 3 = 45. The radius grows linearly, 7 * 3 = 21.
  EXPECT_EQ(object.polygons[0].normal_length, 45.0f);
  EXPECT_EQ(object.bounding_radius, 21.0f);
}

}  // namespace
