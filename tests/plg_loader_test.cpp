// The PLG reader: a table of small object files with the exact console text and the fields
// each must give, the limits, the refusals that keep bad files from reaching the pipeline, the
// real-world files of the shared test data, and our own two object files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "geometry/plg_loader.h"
#include "geometry/vectors.h"
#include "machine/machine.h"
#include "test_support.h"

namespace {

struct LoadResult {
  int ok;
  std::string output;
};

// Loads text (written to a file named name) into object and returns the result with what the
// reader printed.
LoadResult load_text(const std::string& text, SceneObject* object, float scale = 1.0f,
                     const std::string& name = "obj.plg") {
  static TempDir dir;
  std::string path = dir.file(name);
  write_file(path, text);
  ConsoleCapture console;
  int ok = load_plg(object, path.c_str(), scale);
  return LoadResult{ok, console.text};
}


class PlgLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MachineConfig config;
    machine_reset(&config);
    build_trig_tables();
  }
};

// A header and a triangle: the smallest object that exercises every section.
const char* const TRIANGLE_VERTICES = "0 0 0\n10 0 0\n0 10 0\n";

typedef void (*ObjectCheck)(const SceneObject& o);

struct ReaderCase {
  const char* name;
  std::string text;
  bool ok;
  // Expected console text; "@" stands for the file's path.
  const char* output;
  ObjectCheck check;
};

std::string expand(const char* output, const std::string& path) {
  std::string s = output;
  size_t at = s.find('@');
  if (at != std::string::npos) s.replace(at, 1, path);
  return s;
}

void check_flat_triangle(const SceneObject& o) {
  ASSERT_EQ(o.vertex_count, 3);
  ASSERT_EQ(o.polygon_count, 1);
  EXPECT_EQ(o.vertices[1].x, 10.0f);
  EXPECT_EQ(o.vertices[2].y, 10.0f);
  const ObjectPolygon& p = o.polygons[0];
  EXPECT_EQ(p.vertex_count, 3);
  EXPECT_EQ(p.colour, 16);
  EXPECT_EQ(p.render_mode, RENDER_FLAT);
  EXPECT_EQ(p.indices[0], 0);
  EXPECT_EQ(p.indices[1], 1);
  EXPECT_EQ(p.indices[2], 2);
  EXPECT_EQ(p.texture_number, 0);
  EXPECT_EQ(p.visible, 1);
  EXPECT_EQ(p.clipped, 0);
  EXPECT_FLOAT_EQ(p.normal_length, 100.0f);
  EXPECT_FLOAT_EQ(o.bounding_radius, 10.0f);
  EXPECT_EQ(o.active, 1);
}

const ReaderCase READER_CASES[] = {
    {"comments and blank lines anywhere",
     "# a comment before the header\n"
     "; and another\n"
     "\n"
     "tri 3 1   # the header\n"
     "  0 0 0 ; a vertex with a comment\n"
     "      # an indented comment between vertices\n"
     "10 0 0\n"
     "   \n"
     "0 10 0\n"
     "\n"
     ";\n"
     "0x3010 3 0 1 2 # flat shaded, colour 16\n"
     "# trailing comment\n",
     true, "", check_flat_triangle},
    {"CR LF line ends", "tri 3 1\r\n0 0 0\r\n\r\n10 0 0\r\n0 10 0\r\n0x3010 3 0 1 2\r\n", true, "",
     check_flat_triangle},
    {"decimal colour word", std::string("tri 3 1\n") + TRIANGLE_VERTICES + "12304 3 0 1 2\n", true,
     "", check_flat_triangle},
    {"bits 8 to 11 of the colour word are ignored",
     std::string("tri 3 1\n") + TRIANGLE_VERTICES + "0X3F10 3 0 1 2\n", true, "",
     check_flat_triangle},
    {"tokens after the last index are ignored",
     std::string("tri 3 1\n") + TRIANGLE_VERTICES + "0x3010   3   0 1 2 7 junk   \n", true, "",
     check_flat_triangle},
    {"a long line reads as lines of 79 characters",
     "long 2 0\n" + ("1 2 3" + std::string(74, ' ')) + "4 5 6\n", true, "",
     [](const SceneObject& o) {
       ASSERT_EQ(o.vertex_count, 2);
       EXPECT_EQ(o.vertices[0].z, 3.0f);
       EXPECT_EQ(o.vertices[1].x, 4.0f);
       EXPECT_EQ(o.vertices[1].z, 6.0f);
     }},
    {"a last line without a line end keeps all its characters",
     std::string("tex 3 1\n") + TRIANGLE_VERTICES + "0x5000 3 0 1 2\n0 0 127 0 127 63", true, "",
     [](const SceneObject& o) { EXPECT_EQ(o.polygons[0].v[2], 63); }},
    {"textured quadrilateral with its eight-number line",
     "quad 4 1\n0 0 0\n10 0 0\n10 10 0\n0 10 0\n0x5001 4 0 1 2 3\n1 2 3 4 5 6 7 8\n", true, "",
     [](const SceneObject& o) {
       const ObjectPolygon& p = o.polygons[0];
       EXPECT_EQ(p.vertex_count, 4);
       EXPECT_EQ(p.render_mode, RENDER_TEXTURED);
       EXPECT_EQ(p.texture_number, 1);
       EXPECT_EQ(p.colour, TEXTURED_POLYGON_COLOUR);
       EXPECT_EQ(p.indices[3], 3);
       const int u[4] = {1, 3, 5, 7}, v[4] = {2, 4, 6, 8};
       for (int k = 0; k < 4; k++) {
         EXPECT_EQ(p.u[k], u[k]) << "vertex " << k;
         EXPECT_EQ(p.v[k], v[k]) << "vertex " << k;
       }
     }},
    {"texture numbers: none named yet, inherited, and one naming no filled frame",
     "t 3 5\n0 0 0\n10 0 0\n0 10 0\n"
     "0x3010 3 0 1 2\n"   // before any textured polygon: frame 0
     "0x6001 3 0 1 2\n"   // textured and shaded, frame 1
     "0x1020 3 0 1 2\n"   // wireframe after it: inherits frame 1
     "0x5007 3 0 1 2\n"   // frame 7 is not filled: frame 0
     "0x2030 3 0 1 2\n"   // inherits frame 0
     "0 0 1 1 2 2\n3 3 4 4 5 5\n",
     true, "",
     [](const SceneObject& o) {
       const int expected[5] = {0, 1, 1, 0, 0};
       for (int i = 0; i < 5; i++) {
         EXPECT_EQ(o.polygons[i].texture_number, expected[i]) << "polygon " << i;
       }
       EXPECT_EQ(o.polygons[1].colour, TEXTURED_POLYGON_COLOUR);
       EXPECT_EQ(o.polygons[2].colour, 0x20);
       EXPECT_EQ(o.polygons[3].u[2], 5);
       EXPECT_EQ(o.polygons[0].u[2], 0);  // read without a textured mode: stays 0
     }},
    {"mode 4 reads a coordinate line; other vertex counts read and ignore it",
     "m 3 2\n0 0 0\n10 0 0\n0 10 0\n0x4010 3 0 1 2\n0x5000 2 0 1\n9 8 7 6 5 4\nanything\n", true,
     "",
     [](const SceneObject& o) {
       EXPECT_EQ(o.polygons[0].render_mode, RENDER_MODE_4);
       EXPECT_EQ(o.polygons[0].u[0], 9);
       EXPECT_EQ(o.polygons[1].vertex_count, 2);
       EXPECT_EQ(o.polygons[1].u[0], 0);
     }},
    {"a mode number no render mode has is kept",
     std::string("odd 3 1\n") + TRIANGLE_VERTICES + "0x8005 3 0 1 2\n", true, "",
     [](const SceneObject& o) {
       EXPECT_EQ(o.polygons[0].render_mode, 8);
       EXPECT_EQ(o.polygons[0].colour, 5);
     }},
    {"empty object", "empty 0 0\n", true, "",
     [](const SceneObject& o) {
       EXPECT_EQ(o.vertex_count, 0);
       EXPECT_EQ(o.polygon_count, 0);
       EXPECT_EQ(o.bounding_radius, 0.0f);
     }},
    {"large but finite coordinates are kept", "big 1 0\n1000000 -1e6 0.5\n", true, "",
     [](const SceneObject& o) {
       EXPECT_EQ(o.vertices[0].x, 1.0e6f);
       EXPECT_EQ(o.vertices[0].y, -1.0e6f);
     }},

    // Refusals of the reader's own rules.
    {"only comments and blank lines", "# nothing\n\n   ; here\n", false, "\nError with PLG file @",
     nullptr},
    {"empty file", "", false, "\nError with PLG file @", nullptr},
    {"header without its counts", "name\n", false, "\nError with PLG file @", nullptr},
    {"header with one count", "name 3\n", false, "\nError with PLG file @", nullptr},
    {"missing vertex line", "tri 3 1\n0 0 0\n10 0 0\n", false, "\nError with PLG file @", nullptr},
    {"short vertex line", "tri 3 0\n0 0 0\n10 0\n0 10 0\n", false, "\nError with PLG file @",
     nullptr},
    {"missing polygon line", std::string("tri 3 2\n") + TRIANGLE_VERTICES + "1 3 0 1 2\n", false,
     "\nError with PLG file @", nullptr},
    {"polygon line without a vertex count", std::string("tri 3 1\n") + TRIANGLE_VERTICES + "1\n",
     false, "\nError with PLG file @", nullptr},
    {"short polygon line", std::string("tri 3 1\n") + TRIANGLE_VERTICES + "1 3 0 1\n", false,
     "\nError with PLG file @", nullptr},
    {"short polygon line whose present index is out of range",
     std::string("tri 3 1\n") + TRIANGLE_VERTICES + "0x10 3 0 99\n", false,
     "\nError with PLG file @", nullptr},
    {"tab-separated polygon line is one token",
     std::string("tri 3 1\n") + TRIANGLE_VERTICES + "1\t3\t0\t1\t2\n", false,
     "\nError with PLG file @", nullptr},
    {"missing texture-coordinate line",
     std::string("tri 3 1\n") + TRIANGLE_VERTICES + "0x5000 3 0 1 2\n", false,
     "\nError with PLG file @", nullptr},
    {"short texture-coordinate line",
     std::string("tri 3 1\n") + TRIANGLE_VERTICES + "0x5000 3 0 1 2\n0 0 1 1 2\n", false,
     "\nError with PLG file @", nullptr},
    {"polygon with vertex count 0", std::string("tri 3 1\n") + TRIANGLE_VERTICES + "1 0\n", false,
     "\nError with PLG file (number of vertices) @", nullptr},
    {"vertices limit",
     "big 49 0\n", false,
     "sorry... right now the engine is limited to 48 vertices per object\n"
     "you can change the limit and rebuild the demo if you wish...\n",
     nullptr},
    {"negative vertex count is beyond the limit", "neg -1 0\n", false,
     "sorry... right now the engine is limited to 48 vertices per object\n"
     "you can change the limit and rebuild the demo if you wish...\n",
     nullptr},
    {"polygons limit", "big 3 49\n", false,
     "sorry... right now the engine is limited to 48 polygons per object\n"
     "you can change the limit and rebuild the demo if you wish...\n",
     nullptr},
    {"both over the limits: only the vertex message", "big 49 49\n", false,
     "sorry... right now the engine is limited to 48 vertices per object\n"
     "you can change the limit and rebuild the demo if you wish...\n",
     nullptr},

    // Refusals that keep a bad file away from the vertex arrays and the index slots.
    {"polygon with five vertices", "five 5 1\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 2 0\n1 5 0 1 2 3 4\n",
     false, "\nError with PLG file (number of vertices) @", nullptr},
    {"polygon with a negative vertex count",
     std::string("tri 3 1\n") + TRIANGLE_VERTICES + "1 -3 0 1 2\n", false,
     "\nError with PLG file (number of vertices) @", nullptr},
    {"vertex index past the object's vertices",
     std::string("tri 3 1\n") + TRIANGLE_VERTICES + "1 3 0 1 3\n", false,
     "\nError with PLG file (vertex index) @", nullptr},
    {"negative vertex index", std::string("tri 3 1\n") + TRIANGLE_VERTICES + "1 3 0 -1 2\n",
     false, "\nError with PLG file (vertex index) @", nullptr},
    {"huge vertex index", std::string("tri 3 1\n") + TRIANGLE_VERTICES + "1 3 0 99999999999 2\n",
     false, "\nError with PLG file (vertex index) @", nullptr},
    {"not-a-number coordinate", "n 1 0\n0 nan 0\n", false, "\nError with PLG file @", nullptr},
    {"infinite coordinate", "n 1 0\n0 0 -inf\n", false, "\nError with PLG file @", nullptr},
    {"coordinate beyond the float range", "n 1 0\n1e39 0 0\n", false, "\nError with PLG file @",
     nullptr},
    {"coordinate beyond the limit", "n 1 0\n0 1000001 0\n", false, "\nError with PLG file @",
     nullptr},
};

TEST_F(PlgLoaderTest, ReadsEachFixtureAsTheFormatSays) {
  static TempDir dir;
  for (const ReaderCase& c : READER_CASES) {
    SCOPED_TRACE(c.name);
    static SceneObject object;
    std::string path = dir.file("case.plg");
    write_file(path, c.text);
    ConsoleCapture console;
    int ok = load_plg(&object, path.c_str(), 1.0f);
    EXPECT_EQ(ok, c.ok ? 1 : 0);
    EXPECT_EQ(console.text, expand(c.output, path));
    if (ok && c.check) c.check(object);
  }
}

TEST_F(PlgLoaderTest, MissingFileCannotBeOpened) {
  static SceneObject object;
  ConsoleCapture console;
  EXPECT_EQ(load_plg(&object, "/nonexistent/none.plg", 1.0f), 0);
  EXPECT_EQ(console.text, "\nCouldn't open file /nonexistent/none.plg");
}

std::string full_object(int vertices, int polygons) {
  std::string text = "full " + std::to_string(vertices) + " " + std::to_string(polygons) + "\n";
  for (int i = 0; i < vertices; i++) text += std::to_string(i) + " " + std::to_string(i % 7) + " 1\n";
  for (int i = 0; i < polygons; i++) {
    text += "0x3001 4 " + std::to_string(i) + " " + std::to_string((i + 1) % vertices) + " " +
            std::to_string((i + 2) % vertices) + " " + std::to_string(vertices - 1) + "\n";
  }
  return text;
}

TEST_F(PlgLoaderTest, AcceptsObjectsAtTheLimits) {
  static SceneObject object;
  LoadResult r = load_text(full_object(48, 48), &object);
  EXPECT_EQ(r.ok, 1);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(object.vertex_count, 48);
  EXPECT_EQ(object.polygon_count, 48);
  EXPECT_EQ(object.vertices[47].x, 47.0f);
  EXPECT_EQ(object.polygons[47].indices[3], 47);
}

TEST_F(PlgLoaderTest, CountsObjectsByAcceptedHeaders) {
  static SceneObject object;
  int before = object_count;
  ASSERT_EQ(load_text("a 0 0\n", &object).ok, 1);
  EXPECT_EQ(object.id, before);
  ASSERT_EQ(load_text("b 0 0\n", &object).ok, 1);
  EXPECT_EQ(object.id, before + 1);
  load_text("c 49 0\n", &object);  // refused before the header is accepted
  EXPECT_EQ(object_count, before + 2);
}

TEST_F(PlgLoaderTest, ScaleGrowsCoordinatesRadiusAndNormalLengths) {
  const std::string text = "s 4 2\n3 4 0\n-3 0 0\n0 -4 12\n1 1 1\n1 3 0 1 2\n0x3005 3 1 2 3\n";
  static SceneObject one, two;
  ASSERT_EQ(load_text(text, &one, 1.0f).ok, 1);
  ASSERT_EQ(load_text(text, &two, 2.0f).ok, 1);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(two.vertices[i].x, 2 * one.vertices[i].x) << "vertex " << i;
    EXPECT_EQ(two.vertices[i].y, 2 * one.vertices[i].y) << "vertex " << i;
    EXPECT_EQ(two.vertices[i].z, 2 * one.vertices[i].z) << "vertex " << i;
  }
  EXPECT_FLOAT_EQ(one.bounding_radius, std::sqrt(16.0f + 144.0f));
  EXPECT_FLOAT_EQ(two.bounding_radius, 2 * one.bounding_radius);
  for (int i = 0; i < 2; i++) {
    EXPECT_GT(one.polygons[i].normal_length, 0.0f);
    EXPECT_FLOAT_EQ(two.polygons[i].normal_length, 4 * one.polygons[i].normal_length);
  }
}

TEST_F(PlgLoaderTest, AReloadLeavesNothingOfTheEarlierObject) {
  static SceneObject object;
  ASSERT_EQ(load_text(full_object(20, 3), &object).ok, 1);
  ASSERT_EQ(load_text("small 1 0\n1 1 1\n", &object).ok, 1);
  // Element 12 of a smaller object's vertices is zero (it gives a travel direction of 0).
  EXPECT_EQ(object.vertices[12].x, 0.0f);
  EXPECT_EQ(object.polygons[0].vertex_count, 0);
}

// The coordinate limit belongs to the loaded object: it is checked once, after scaling.
TEST_F(PlgLoaderTest, CoordinateLimitHoldsForTheScaledObject) {
  const struct {
    const char* text;
    float scale;
    int ok;
  } cases[] = {
      {"c 1 0\n2e6 0 0\n", 0.25f, 1},
      {"c 1 0\n0 -4e6 0\n", 0.25f, 1},
      {"c 1 0\n5e5 0 0\n", 4.0f, 0},
      {"c 1 0\n1e39 0 0\n", 1e-30f, 0},  // not a float at all, whatever the scale
      {"c 1 0\n1 0 0\n", 2e6f, 0},
  };
  for (const auto& c : cases) {
    static SceneObject object;
    LoadResult r = load_text(c.text, &object, c.scale);
    EXPECT_EQ(r.ok, c.ok) << c.text << " at scale " << c.scale << ": " << r.output;
    if (r.ok) {
      EXPECT_LE(std::fabs(object.vertices[0].x + object.vertices[0].y), 1e6f);
    }
  }
}

// Input that never ends is refused as a bad file once the reader has taken PLG_INPUT_LIMIT
// bytes; a real object with a great many comments stays far inside the bound.
TEST_F(PlgLoaderTest, InputThatNeverEndsIsRefusedAndLongFilesStillRead) {
  TempDir dir;
  const struct {
    const char* name;
    const char* prefix;
    std::string pattern;
  } streams[] = {
      {"empty lines", "", "\n"},
      {"comment lines", "", "   # nothing here\n"},
      {"a header and a vertex, then comments", "h 3 1\n0 0 0\n", "; more\n"},
      {"NUL bytes", "", std::string(1, '\0')},
  };
  const std::string path = dir.file("endless.plg");
  for (const auto& s : streams) {
    SCOPED_TRACE(s.name);
    EndlessPipe pipe(path, s.pattern, s.prefix);
    static SceneObject object;
    ConsoleCapture console;
    EXPECT_EQ(load_plg(&object, path.c_str(), 1.0f), 0);
    EXPECT_EQ(console.text, "\nError with PLG file " + path);
  }
  {
    EndlessPipe pipe(path, "\n");
    FILE* file = fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    char line[PLG_LINE_CAPACITY];
    EXPECT_EQ(read_plg_line(line, sizeof line, file), nullptr) << "one call is bounded too";
    fclose(file);
  }

  static SceneObject object;
  const std::string zero = dir.file("zero.plg");
  ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
  {
    ConsoleCapture console;
    EXPECT_EQ(load_plg(&object, zero.c_str(), 1.0f), 0);
    EXPECT_EQ(console.text, "\nError with PLG file " + zero);
  }

  std::string comments;
  while (comments.size() < PLG_INPUT_LIMIT / 2) comments += "# a comment line of some length\n";
  LoadResult r = load_text(comments + full_object(48, 48), &object);
  EXPECT_EQ(r.ok, 1) << r.output;
  EXPECT_EQ(object.polygon_count, 48);
}

TEST(PlgLineTest, SkipsSpacesCommentsAndEmptyLines) {
  TempDir dir;
  write_file(dir.file("lines"), "   \n  # c\n  ab ; c\n\tx\nlast");
  FILE* f = fopen(dir.file("lines").c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buffer[PLG_LINE_CAPACITY];
  const char* expected[] = {"ab ", "\tx", "last"};
  for (const char* e : expected) {
    ASSERT_EQ(read_plg_line(buffer, sizeof buffer, f), buffer);
    EXPECT_STREQ(buffer, e);
  }
  EXPECT_EQ(read_plg_line(buffer, sizeof buffer, f), nullptr);
  fclose(f);
}

// Files from other programs: each loads, or is refused with the message its rules give.
struct RealFile {
  const char* name;
  int vertices, polygons;  // -1 -1: refused
  const char* output;      // "@" stands for the path
};

const char* const VERTEX_LIMIT_TEXT =
    "sorry... right now the engine is limited to 48 vertices per object\n"
    "you can change the limit and rebuild the demo if you wish...\n";

const RealFile REAL_FILES[] = {
    {"COLORFUL.PLG", 8, 6, ""},
    {"VIPER.PLG", 9, 8, ""},
    {"diamond.plg", 6, 8, ""},
    {"old.plg", 20, 22, ""},
    {"wall.plg", 4, 1, ""},
    {"test.plg", 3, 1, ""},
    {"twolines.plg", 6, 2, ""},
    {"intersect.plg", 6, 2, ""},
    {"BALL.PLG", -1, -1, VERTEX_LIMIT_TEXT},
    {"DOLPHINS.PLG", -1, -1, VERTEX_LIMIT_TEXT},
    {"SPIDER.PLG", -1, -1, VERTEX_LIMIT_TEXT},
    {"truecube.plg", -1, -1, "\nError with PLG file @"},
};

TEST_F(PlgLoaderTest, RealWorldFiles) {
  SKIP_WITHOUT_TESTDATA();
  for (const RealFile& f : REAL_FILES) {
    SCOPED_TRACE(f.name);
    std::string path = testdata_path(std::string("plg/") + f.name);
    ASSERT_TRUE(file_exists(path)) << path;
    static SceneObject object;
    ConsoleCapture console;
    int ok = load_plg(&object, path.c_str(), 1.0f);
    EXPECT_EQ(console.text, expand(f.output, path));
    EXPECT_EQ(ok, f.vertices >= 0 ? 1 : 0);
    if (!ok) continue;
    EXPECT_EQ(object.vertex_count, f.vertices);
    EXPECT_EQ(object.polygon_count, f.polygons);
    for (int i = 0; i < object.polygon_count; i++) {
      const ObjectPolygon& p = object.polygons[i];
      EXPECT_TRUE(p.vertex_count == 3 || p.vertex_count == 4) << "polygon " << i;
      for (int k = 0; k < p.vertex_count; k++) EXPECT_LT(p.indices[k], object.vertex_count);
    }
  }
}

TEST_F(PlgLoaderTest, RealWorldColourWords) {
  SKIP_WITHOUT_TESTDATA();
  static SceneObject object;
  ConsoleCapture console;
  std::string path = testdata_path("plg/COLORFUL.PLG");
  ASSERT_EQ(load_plg(&object, path.c_str(), 1.0f), 1);
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(object.polygons[i].colour, i) << "polygon " << i;
    EXPECT_EQ(object.polygons[i].render_mode, 8) << "polygon " << i;
  }
  EXPECT_EQ(object.vertices[0].z, 100.0f);  // "  0    0 100  " with its spaces
}

// Every polygon of a closed object must face away from the object's inside: its normal
// b x a (the one the back-face test uses) points away from the centre of the vertices.
void expect_faces_outward(const SceneObject& o, const char* name) {
  Point4 centre = {0, 0, 0, 0};
  for (int i = 0; i < o.vertex_count; i++) {
    centre.x += o.vertices[i].x / o.vertex_count;
    centre.y += o.vertices[i].y / o.vertex_count;
    centre.z += o.vertices[i].z / o.vertex_count;
  }
  for (int i = 0; i < o.polygon_count; i++) {
    const ObjectPolygon& p = o.polygons[i];
    Point4 middle = {0, 0, 0, 0};
    for (int k = 0; k < p.vertex_count; k++) {
      middle.x += o.vertices[p.indices[k]].x / p.vertex_count;
      middle.y += o.vertices[p.indices[k]].y / p.vertex_count;
      middle.z += o.vertices[p.indices[k]].z / p.vertex_count;
    }
    Point4 a, b, n, out;
    vector_subtract(&o.vertices[p.indices[0]], &o.vertices[p.indices[1]], &a);
    vector_subtract(&o.vertices[p.indices[0]], &o.vertices[p.indices[2]], &b);
    vector_cross(&b, &a, &n);
    vector_subtract(&centre, &middle, &out);
    EXPECT_GT(vector_dot(&n, &out), 0.0) << name << " polygon " << i << " faces inward";
  }
}

TEST_F(PlgLoaderTest, OurCubeFile) {
  static SceneObject cube;
  ConsoleCapture console;
  ASSERT_EQ(load_plg(&cube, asset_path("cube.plg").c_str(), 1.0f), 1) << console.text;
  ASSERT_GE(cube.vertex_count, 13);
  ASSERT_GE(cube.polygon_count, 5);
  // Vertex 12 points ahead along +z, beyond every other vertex: the up arrow takes the cube
  // away from the viewer, who looks along +z.
  const Point4& ahead = cube.vertices[12];
  EXPECT_EQ(ahead.x, 0.0f);
  EXPECT_EQ(ahead.y, 0.0f);
  for (int i = 0; i < cube.vertex_count; i++) {
    if (i != 12) {
      EXPECT_LT(cube.vertices[i].z, ahead.z) << "vertex " << i;
    }
  }
  int textured = 0;
  for (int i = 0; i < cube.polygon_count; i++) {
    const ObjectPolygon& p = cube.polygons[i];
    EXPECT_TRUE(p.vertex_count == 3 || p.vertex_count == 4) << "polygon " << i;
    if (p.render_mode != RENDER_TEXTURED && p.render_mode != RENDER_TEXTURED_SHADED) continue;
    textured++;
    for (int k = 0; k < p.vertex_count; k++) {
      EXPECT_TRUE(p.u[k] >= 0 && p.u[k] <= 127 && p.v[k] >= 0 && p.v[k] <= 63)
          << "polygon " << i << " vertex " << k << ": (" << p.u[k] << ", " << p.v[k] << ")";
    }
  }
  EXPECT_GT(textured, 0);
  // The last four keep their own modes, which differ from what the keys gave the others.
  for (int i = cube.polygon_count - 4; i < cube.polygon_count; i++) {
    EXPECT_NE(cube.polygons[i].render_mode, cube.polygons[0].render_mode) << "polygon " << i;
  }
  expect_faces_outward(cube, "cube");
}

TEST_F(PlgLoaderTest, OurFlameFile) {
  static SceneObject flame;
  ASSERT_EQ(load_plg(&flame, asset_path("flame.plg").c_str(), 1.0f), 1);
  ASSERT_GT(flame.polygon_count, 0);
  for (int i = 0; i < flame.polygon_count; i++) {
    EXPECT_EQ(flame.polygons[i].render_mode, RENDER_FLAT) << "polygon " << i;
  }
  expect_faces_outward(flame, "flame");
  // It sits behind the cube's -z face (z -40), where the viewer sees it at the start.
  for (int i = 0; i < flame.vertex_count; i++) EXPECT_LT(flame.vertices[i].z, -40.0f);
}

}  // namespace
