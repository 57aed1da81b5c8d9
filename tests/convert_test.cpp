// The converter polydemo-plg on small OBJ fixtures: what it makes of a cube, a mirrored
// winding, a sphere over the limits and two materials, read back with the demo's PLG reader;
// its colour ramps against the picture's palette; and its refusals as a user meets them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "convert/colour_ramps.h"
#include "convert/converter.h"
#include "convert/obj_reader.h"
#include "geometry/plg_loader.h"
#include "test_support.h"

namespace {

// OBJ faces number these vertices from 1: corners 1 to 4 lie at z = -1 and corners 5 to 8 at z =
// 1, each pair k and k + 4 differing in z alone.
const char* const CUBE_VERTICES =
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n";
// The six faces, counter-clockwise seen from outside in the OBJ's right-handed axes.
const char* const CUBE_FACES[6] = {"f 1 4 3 2\n", "f 5 6 7 8\n", "f 1 5 8 4\n",
                                   "f 2 3 7 6\n", "f 1 2 6 5\n", "f 4 8 7 3\n"};

// The prefix lands ahead of the first vertex line, so it must be text an OBJ may begin with. Each
// true entry in mirrored_face reverses one face and leaves the vertices as they are.
std::string cube_obj(bool mirrored_face[6], const char* prefix = "") {
  std::string text = prefix;
  text += CUBE_VERTICES;
  for (int f = 0; f < 6; f++) {
    std::string face = CUBE_FACES[f];
    // Listing the corners backwards keeps the same quadrilateral but flips its normal: "f 1 4 3 2"
    // becomes "f 2 3 4 1".
    if (mirrored_face[f]) {  // "f a b c d" as "f d c b a"
      int a, b, c, d;
      sscanf(face.c_str(), "f %d %d %d %d", &a, &b, &c, &d);
      face = "f " + std::to_string(d) + " " + std::to_string(c) + " " + std::to_string(b) + " " +
             std::to_string(a) + "\n";
    }
    text += face;
  }
  return text;
}

// A UV sphere of radius 1: `rings` bands of `segments` faces, the caps as triangle fans.
std::string sphere_obj(int rings, int segments, int* triangles) {
  std::string text;
  char line[96];
  snprintf(line, sizeof line, "v 0 1 0\n");
  text += line;
  // Vertex 1 is the top pole. Only the rings - 1 inner rings get vertices here, since at r = 0 and
  // r = rings a ring would shrink to a point.
  for (int r = 1; r < rings; r++) {
    const double phi = M_PI * r / rings;
    for (int s = 0; s < segments; s++) {
      const double theta = 2 * M_PI * s / segments;
      snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", sin(phi) * cos(theta), cos(phi),
               sin(phi) * sin(theta));
      text += line;
    }
  }
  text += "v 0 -1 0\n";
  // The bottom pole is the last vertex written. With 16 rings of 16 segments it is 2 + 15 * 16 =
  // 242.
  const int bottom = 2 + (rings - 1) * segments;
  // Gives the 1-based OBJ number of a vertex on inner ring r, counted from 1. The modulo closes
  // the ring: with 16 segments, at(1, 16) is at(1, 0), which is vertex 2.
  auto at = [&](int r, int s) { return 2 + (r - 1) * segments + (s % segments); };
  *triangles = 0;
  // Each segment adds one triangle to either cap and two to each of the rings - 2 bands between
  // inner rings. All are wound counter-clockwise seen from outside, as the cube's faces are.
  for (int s = 0; s < segments; s++) {
    snprintf(line, sizeof line, "f 1 %d %d\n", at(1, s + 1), at(1, s));
    text += line;
    snprintf(line, sizeof line, "f %d %d %d\n", bottom, at(rings - 1, s), at(rings - 1, s + 1));
    text += line;
    *triangles += 2;
    for (int r = 1; r < rings - 1; r++) {
      snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", at(r, s), at(r, s + 1),
               at(r + 1, s + 1), at(r, s), at(r + 1, s + 1), at(r + 1, s));
      text += line;
      *triangles += 2;
    }
  }
  return text;
}

// ok turns true only after the demo's reader has accepted the written file. After an earlier
// failure object stays zeroed, so tests check ok before they look at polygons.
struct Converted {
  bool ok = false;
  std::string reason, plg;
  ConvertReport report;
  SceneObject object = {};
};

// Converts the OBJ text (material libraries from `folder`) and loads the result with the
// demo's reader, after the converter's own checked write.
Converted convert(const std::string& obj, ConvertOptions options = ConvertOptions(),
                  const std::string& folder = "") {
  Converted c;
  SourceMesh mesh;
  // The colours option is needed already at reading; the remaining options act in convert_mesh.
  // Each stage returns at its first failure, which keeps that stage's reason for the caller.
  if (!read_obj_text(obj, folder, options.colours, &mesh, &c.reason)) return c;
  // options is a copy, so naming the source here does not alter the caller's structure.
  options.source_name = "fixture.obj";
  if (!convert_mesh(&mesh, &options, &c.plg, &c.report, &c.reason)) return c;
  TempDir dir;
  if (!write_checked_plg(c.plg, dir.file("out.plg"), c.report.vertices, c.report.polygons,
                         &c.reason))
    return c;
  // The capture must begin before the load, so that a complaint the reader prints fails the test
  // even when the reader returns 1.
  ConsoleCapture console;
  c.ok = load_plg(&c.object, dir.file("out.plg").c_str(), 1.0f) == 1;
  EXPECT_EQ(console.text, "");
  return c;
}

// The demo's normal (v2 - v0) x (v1 - v0) of polygon i, as its back-face test forms it.
void demo_normal(const SceneObject* o, int i, double n[3]) {
  const ObjectPolygon& p = o->polygons[i];
  const Point4& a = o->vertices[p.indices[0]];
  const Point4& b = o->vertices[p.indices[1]];
  const Point4& c = o->vertices[p.indices[2]];
  // Both edges start at the first corner and only three corners take part, so for a quadrilateral
  // this is the normal of the half made by corners 0, 1 and 2.
  const double e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
  const double e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
  // The factors stand in the opposite order to the usual (v1 - v0) x (v2 - v0). Corners (0,0,0),
  // (1,0,0), (0,1,0) therefore give (0,0,-1), not (0,0,1), and swapping the factors would make
  // outward faces count as inward.
  n[0] = e2[1] * e1[2] - e2[2] * e1[1];
  n[1] = e2[2] * e1[0] - e2[0] * e1[2];
  n[2] = e2[0] * e1[1] - e2[1] * e1[0];
}

// How many polygons of a convex object centred on its origin face away from the origin.
int outward_count(const SceneObject* o) {
  int out = 0;
  for (int i = 0; i < o->polygon_count; i++) {
    // centre collects the sum of the corners and is never divided by their number, because only
    // the sign of the product below matters.
    double n[3], centre[3] = {0, 0, 0};
    demo_normal(o, i, n);
    const ObjectPolygon& p = o->polygons[i];
    for (int k = 0; k < p.vertex_count; k++) {
      centre[0] += o->vertices[p.indices[k]].x;
      centre[1] += o->vertices[p.indices[k]].y;
      centre[2] += o->vertices[p.indices[k]].z;
    }
    // With the origin inside a convex object, an outward normal makes a positive product with the
    // direction to the face. A polygon with a zero normal gives 0 and is not counted.
    if (n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2] > 0) out++;
  }
  return out;
}

TEST(Converter, ACubeOfEightVerticesBecomesSixOutwardQuadsWhateverItsWinding) {
  struct Case {
    const char* what;
    bool mirrored[6];
    const char* prefix;
    int turned;  // triangles the converter turns round
  };
  // The converter counts turned triangles, not faces, so a mirrored quadrilateral adds two: one
  // face gives 2 and all six give 12.
  const Case cases[] = {
      {"as written", {0, 0, 0, 0, 0, 0}, "", 0},
      {"every face mirrored", {1, 1, 1, 1, 1, 1}, "", 12},
      {"one face mirrored", {0, 0, 1, 0, 0, 0}, "", 2},
      {"mirrored, as triangles with a comment", {1, 1, 1, 1, 1, 1}, "# a cube\n", 12},
  };
  for (const Case& c : cases) {
    bool mirrored[6];
    // cube_obj takes a non-const array, so the flags of the const case are copied first.
    for (int f = 0; f < 6; f++) mirrored[f] = c.mirrored[f];
    const Converted out = convert(cube_obj(mirrored, c.prefix));
    ASSERT_TRUE(out.ok) << c.what << ": " << out.reason;
    EXPECT_EQ(out.object.vertex_count, 8) << c.what;
    // This must stop the case on failure, as the loop below reads polygons 0 to 5.
    ASSERT_EQ(out.object.polygon_count, 6) << c.what;
    for (int i = 0; i < 6; i++) EXPECT_EQ(out.object.polygons[i].vertex_count, 4) << c.what;
    EXPECT_EQ(outward_count(&out.object), 6) << c.what;
    EXPECT_EQ(out.report.reduce.turned, c.turned) << c.what;
    // Eight vertices and six polygons already fit the object limits, so no reduction step may have
    // run.
    EXPECT_EQ(std::string(out.report.reduce.method), "none") << c.what;
    // Centred and scaled: every corner at the radius asked for (70 by default).
    EXPECT_NEAR(out.object.bounding_radius, 70.0f, 0.01f) << c.what;
  }
}

TEST(Converter, TheSizeOptionSetsTheRadiusAndTheModeEveryPolygonsWord) {
  bool none[6] = {};
  ConvertOptions options;
  options.size = 25;
  // The cube has no vt lines, so a textured mode obliges the converter to make up coordinates;
  // planar_uv at the end confirms that it did.
  options.render_mode = RENDER_TEXTURED_SHADED;
  options.texture = 1;
  const Converted out = convert(cube_obj(none), options);
  ASSERT_TRUE(out.ok) << out.reason;
  EXPECT_NEAR(out.object.bounding_radius, 25.0f, 0.01f);
  for (int i = 0; i < out.object.polygon_count; i++) {
    const ObjectPolygon& p = out.object.polygons[i];
    EXPECT_EQ(p.render_mode, RENDER_TEXTURED_SHADED);
    EXPECT_EQ(p.texture_number, 1);
    // Planar projection: each face spans the whole texture frame.
    int u_low = 999, u_high = -1, v_low = 999, v_high = -1;
    // Four corners can be read without a check because the cube's faces stay quadrilaterals. The
    // starting values lie outside the 128 by 64 frame, so the first corner replaces them.
    for (int k = 0; k < 4; k++) {
      u_low = std::min(u_low, p.u[k]), u_high = std::max(u_high, p.u[k]);
      v_low = std::min(v_low, p.v[k]), v_high = std::max(v_high, p.v[k]);
    }
    EXPECT_EQ(u_low, 0);
    EXPECT_EQ(u_high, 127);
    EXPECT_EQ(v_low, 0);
    EXPECT_EQ(v_high, 63);
  }
  EXPECT_TRUE(out.report.planar_uv);
}

TEST(Converter, TexturedModesTakeTheFilesCoordinatesOnlyWhereTheyMapAnArea) {
  const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
  struct Case {
    const char* what;
    std::string obj;
    bool planar;
    int u1, v1;  // the texel of the second corner
  };
  // In the spread row u = 0.5 lands on texel 64 and v = 1 on the last row, 63. The tiled row is
  // the same square moved by 2 in u and 3 in v, so it must give the same texels. Coordinates that
  // all meet in one point cover no area and count as absent.
  const Case cases[] = {
      {"spread", square + "vt 0 0\nvt 0.5 0\nvt 0.5 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n", false, 64, 63},
      {"tiled: shifted by whole images", square + "vt 2 3\nvt 2.5 3\nvt 2.5 4\nvt 2 4\nf 1/1 2/2 3/3 4/4\n",
       false, 64, 63},
      {"all at one point", square + "vt 0 1\nf 1/1 2/1 3/1 4/1\n", true, 0, 0},
      {"none", square + "f 1 2 3 4\n", true, 0, 0},
  };
  for (const Case& c : cases) {
    ConvertOptions options;
    options.render_mode = RENDER_TEXTURED;
    const Converted out = convert(c.obj, options);
    ASSERT_TRUE(out.ok) << c.what << ": " << out.reason;
    ASSERT_EQ(out.object.polygon_count, 1) << c.what;
    EXPECT_EQ(out.report.planar_uv, c.planar) << c.what;
    const ObjectPolygon& p = out.object.polygons[0];
    int u_high = 0, v_high = 0;
    // Taking the largest value over the corners makes the check independent of which corner the
    // converter lists first.
    for (int k = 0; k < 4; k++) u_high = std::max(u_high, p.u[k]), v_high = std::max(v_high, p.v[k]);
    // Planar rows do not use u1 and v1; their zeros are only fillers.
    if (c.planar) {
      EXPECT_EQ(u_high, 127) << c.what;  // the projection spans the frame
      EXPECT_EQ(v_high, 63) << c.what;
    } else {
      EXPECT_EQ(u_high, c.u1) << c.what;
      EXPECT_EQ(v_high, c.v1) << c.what;
    }
  }
}

TEST(Converter, ASphereOfFiveHundredTrianglesComesOutAtTheLimitsWithItsErrorReported) {
  int triangles = 0;
  const std::string obj = sphere_obj(16, 16, &triangles);
  // The exact count is 2 * 16 triangles in the caps and 2 * 16 * 14 in the bands, 480 in all, on
  // 242 vertices.
  ASSERT_GE(triangles, 480);
  const Converted out = convert(obj);
  ASSERT_TRUE(out.ok) << out.reason;
  EXPECT_LE(out.object.vertex_count, MAX_OBJECT_VERTICES);
  EXPECT_LE(out.object.polygon_count, MAX_OBJECT_POLYGONS);
  EXPECT_GE(out.object.polygon_count, MAX_OBJECT_POLYGONS - 4);  // as many as fit, not fewer
  EXPECT_EQ(std::string(out.report.reduce.method), "meshopt_simplify");
  EXPECT_GT(out.report.reduce.error, 0.0f);
  EXPECT_LT(out.report.reduce.error, 0.2f);  // a rough ball, not a collapsed one
  char expected[64];
  // The PLG text must carry the same error as the report, as a percentage with two decimals: 0.05
  // would appear as "error 5.00%".
  snprintf(expected, sizeof expected, "error %.2f%%", 100.0 * out.report.reduce.error);
  EXPECT_NE(out.plg.find(expected), std::string::npos) << out.plg;
  EXPECT_EQ(outward_count(&out.object), out.object.polygon_count);
  // Still round: every vertex near the radius.
  for (int i = 0; i < out.object.vertex_count; i++) {
    // The default radius is 70, so a limit of 60 lets a vertex sink by less than a seventh of it.
    const Point4& p = out.object.vertices[i];
    EXPECT_GT(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 60.0f);
  }
}

TEST(Converter, TwoSidedGivesEveryFaceATurnedRoundCopyWithinTheLimits) {
  int triangles = 0;
  struct Case {
    const char* what;
    std::string obj;
  };
  const Case cases[] = {
      {"a square", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n"},
      {"a sphere", sphere_obj(16, 16, &triangles)},
  };
  for (const Case& c : cases) {
    ConvertOptions options;
    options.two_sided = true;
    const Converted out = convert(c.obj, options);
    ASSERT_TRUE(out.ok) << c.what << ": " << out.reason;
    const int n = out.object.polygon_count;
    // The pairing below needs an even count: the fronts fill the first half of the polygons, and
    // the copy of front i stands at i + n / 2.
    ASSERT_EQ(n % 2, 0) << c.what;
    EXPECT_LE(n, MAX_OBJECT_POLYGONS) << c.what;
    for (int i = 0; i < n / 2; i++) {
      double front[3], back[3];
      demo_normal(&out.object, i, front);
      demo_normal(&out.object, i + n / 2, back);
      // Opposite directions (a quadrilateral's two halves may differ in size).
      const double dot = front[0] * back[0] + front[1] * back[1] + front[2] * back[2];
      const double lengths = std::sqrt(front[0] * front[0] + front[1] * front[1] + front[2] * front[2]) *
                             std::sqrt(back[0] * back[0] + back[1] * back[1] + back[2] * back[2]);
      // The cosine of the angle between the normals must be below -0.999, which allows about 2.6
      // degrees from exactly opposite. A zero normal on either side makes both sides 0 and fails
      // the check.
      EXPECT_LT(dot, -0.999 * lengths) << c.what << " face " << i;
    }
  }
}

TEST(Converter, ATwoMaterialModelKeepsTwoColoursNearestItsMaterialsSpacesInNamesToo) {
  TempDir dir;
  // The second name has two spaces inside it, then a trailing space and a carriage return, while
  // the usemtl line puts extra spaces before it. Both must come down to the same name with the
  // inner spaces kept, or the body would lose its colour.
  write_file(dir.file("two.mtl"),
             "newmtl lid\nKd 1.0 0.1 0.05\n\nnewmtl box  body \r\nKd 0.1 0.2 1.0\n");
  std::string obj = "mtllib two.mtl\n" + std::string(CUBE_VERTICES) + "usemtl   box  body\n";
  for (int f = 0; f < 5; f++) obj += CUBE_FACES[f];
  obj += "usemtl lid\n";
  obj += CUBE_FACES[5];
  const Converted out = convert(obj, ConvertOptions(), dir.path + "/");
  ASSERT_TRUE(out.ok) << out.reason;
  ASSERT_EQ(out.object.polygon_count, 6);
  const float red[3] = {1.0f, 0.1f, 0.05f}, blue[3] = {0.1f, 0.2f, 1.0f};
  const int lid = nearest_ramp_colour(red), body = nearest_ramp_colour(blue);
  // Ramp colours are numbered from 1, so 1 is subtracted before the division; without it the last
  // colour of a ramp would count as part of the next one.
  EXPECT_EQ((lid - 1) / RAMP_LENGTH, 8);   // the red ramp
  EXPECT_EQ((body - 1) / RAMP_LENGTH, 4);  // the blue ramp
  std::set<int> colours;
  for (int i = 0; i < 6; i++) colours.insert(out.object.polygons[i].colour);
  // Comparing whole sets shows both that neither material colour is lost and that no third one
  // appears.
  EXPECT_EQ(colours, (std::set<int>{lid, body}));
  // Faces keep their order in the file, so the lid, written last, is polygon 5.
  EXPECT_EQ(out.object.polygons[5].colour, lid);
  EXPECT_EQ(out.report.colours, 2);
}

TEST(Converter, VertexColoursChooseThePolygonColours) {
  // Each vertex line carries red, green and blue after its position. The two triangles share no
  // vertex and each has one colour throughout, so no blend of colours can arise.
  const std::string obj =
      "v 0 0 0 1 0 0\nv 1 0 0 1 0 0\nv 0 1 0 1 0 0\nv 0 0 1 0 1 0\nv 1 0 1 0 1 0\nv 0 1 1 0 1 0\n"
      "f 1 3 2\nf 4 5 6\n";
  const Converted out = convert(obj);
  ASSERT_TRUE(out.ok) << out.reason;
  ASSERT_EQ(out.object.polygon_count, 2);
  const float red[3] = {1, 0, 0}, green[3] = {0, 1, 0};
  EXPECT_EQ(out.object.polygons[0].colour, nearest_ramp_colour(red));
  EXPECT_EQ(out.object.polygons[1].colour, nearest_ramp_colour(green));
  EXPECT_EQ(std::string(out.report.colours_from), "vertex colours");
}

TEST(Converter, DegenerateAndRepeatedFacesAreDropped) {
  // The last face names the first one's corners in reverse. It still counts as a repeat, although
  // its winding is the opposite.
  const std::string obj =
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 2 0 0\n"
      "f 1 2 3\nf 1 2 4\nf 1 1 3\nf 3 2 1\n";  // collinear, a repeated corner, the first again
  const Converted out = convert(obj);
  ASSERT_TRUE(out.ok) << out.reason;
  EXPECT_EQ(out.object.polygon_count, 1);
}

TEST(Converter, ModelsWithoutAFaceToDrawAreRefusedWithTheReason) {
  struct Case {
    const char* what;
    const char* obj;
    const char* reason;
  };
  // Having no faces and having only faces without area are reported differently. The value 1e300
  // fits a double but exceeds the largest float, about 3.4e38.
  const Case cases[] = {
      {"points only", "v 0 0 0\nv 1 0 0\nv 0 1 0\np 1 2 3\n", "no faces to draw"},
      {"lines only", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2 3\n", "no faces to draw"},
      {"nothing", "", "no faces to draw"},
      {"only a degenerate face", "v 0 0 0\nv 1 1 1\nv 2 2 2\nf 1 2 3\n", "no face with an area"},
      {"a coordinate too large", "v 1e300 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "finite number"},
  };
  for (const Case& c : cases) {
    const Converted out = convert(c.obj);
    EXPECT_FALSE(out.ok) << c.what;
    EXPECT_NE(out.reason.find(c.reason), std::string::npos) << c.what << ": " << out.reason;
  }
}

TEST(Converter, TheRampsAreThoseOfThePicturesPalette) {
  const std::string pcx = read_file(asset_path("shuttile.pcx"));
  // This guards the subtraction below: a file shorter than 768 bytes would put the palette pointer
  // before the start of the data.
  ASSERT_GT(pcx.size(), 768u);
  const unsigned char* palette =
      reinterpret_cast<const unsigned char*>(pcx.data()) + pcx.size() - 768;
  for (int r = 0; r < RAMP_COUNT; r++) {
    // A palette has entries 0 to 255, so a ramp that would run past the end is compared only up to
    // entry 255.
    for (int s = 0; s < 12 && ramp_index(r, s) < 256; s++) {
      int rgb[3];
      ramp_colour(r, s, rgb);
      // The file stores three bytes per entry with 8 bits each, while the ramps hold 6-bit values;
      // shifting right by 2 turns 255 into 63.
      for (int c = 0; c < 3; c++)
        EXPECT_EQ(rgb[c], palette[3 * ramp_index(r, s) + c] >> 2) << "ramp " << r << " step " << s;
    }
  }
}

// The program as a user runs it.
int run_converter(const std::string& arguments, const std::string& folder, std::string* out,
                  std::string* err) {
  // The quotes keep a program path with spaces in one piece. The arguments are left unquoted so
  // that they split into separate words, and their file names are relative to folder.
  return run_command(std::string("'") + POLYDEMO_PLG_CONVERTER + "' " + arguments, folder, out,
                     err);
}

TEST(ConverterProgram, RefusesWithStatusTwoAndLeavesTheOutputAlone) {
  TempDir dir;
  write_file(dir.file("points.obj"), "v 0 0 0\nv 1 0 0\n");
  // The known contents act as a marker: any run that opened the output for writing before refusing
  // would change them.
  write_file(dir.file("old.plg"), "kept\n");
  struct Case {
    const char* arguments;
    const char* says;
  };
  // Faults in the input file carry the prefix "refused:", while faults in the command line name
  // the option or the lacking argument. Both kinds end with status 2. The row with "." names a
  // folder, which gives "cannot read" rather than "cannot open".
  const Case cases[] = {
      {"points.obj old.plg", "refused: no faces to draw"},
      {"missing.obj old.plg", "refused: cannot open missing.obj"},
      {". old.plg", "refused: cannot read ."},
      {"--mode 7 points.obj old.plg", "--mode takes a render mode from 0 to 6"},
      {"--size 0 points.obj old.plg", "--size takes a radius"},
      {"points.obj", "an input OBJ file and an output PLG file are needed"},
  };
  for (const Case& c : cases) {
    std::string out, err;
    EXPECT_EQ(run_converter(c.arguments, dir.path, &out, &err), 2) << c.arguments;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.arguments << ": " << err;
    EXPECT_EQ(read_file(dir.file("old.plg")), "kept\n") << c.arguments;
  }
  EXPECT_EQ(png_files_in(dir.path).size(), 0u);
}

TEST(ConverterProgram, WritesTheObjectAndReportsWhatItDid) {
  TempDir dir;
  bool none[6] = {};
  write_file(dir.file("box.obj"), cube_obj(none));
  std::string out, err;
  // This uses the --size=40 form with an equals sign; the refusal test passes the value as a
  // separate word.
  ASSERT_EQ(run_converter("--size=40 box.obj box.plg", dir.path, &out, &err), 0) << err;
  EXPECT_EQ(err, "");
  EXPECT_NE(out.find("wrote box.plg: 8 vertices, 6 polygons"), std::string::npos) << out;
  const std::string plg = read_file(dir.file("box.plg"));
  EXPECT_EQ(plg.compare(0, 2, "# "), 0);
  EXPECT_NE(plg.find("box.obj"), std::string::npos);
  // The header line holds the object's name, then the vertex and polygon counts. The newline in
  // front ensures that it starts a line of its own.
  EXPECT_NE(plg.find("\nbox 8 6\n"), std::string::npos) << plg;
  // No temporary file is left beside it.
  std::string listing, ignored;
  run_command("ls", dir.path, &listing, &ignored);
  EXPECT_EQ(listing, "box.obj\nbox.plg\n");
}

}  // namespace
