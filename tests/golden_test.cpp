// Golden frames: named key scripts run by the headless host, the last graphics frame of each
// compared pixel for pixel with a picture kept in tests/golden/. They catch faults that cross
// stages (sort order, corner order, shade lookup, clipping against the near plane) which a test
// of one primitive misses.
//
// On a mismatch the test writes the actual frame and a difference picture (differing pixels
// red over a dimmed copy of the expected frame) into golden-failures/ in its working folder and
// fails with their paths. With POLYDEMO_UPDATE_GOLDEN=1 in the environment it writes the actual
// frames over the expected pictures instead (look at them before committing them).
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "host/common/png_writer.h"
#include "test_support.h"

namespace {

struct GoldenCase {
  const char* name;  // also the picture's file name, tests/golden/NAME.png
  const char* script;
};

// Turns the cube about x and y so that three faces show, then leaves it still.
#define POSE "at 200 down e\nat 200 down w\nat 320 up w\nat 350 up e\n"

const GoldenCase CASES[] = {
    // The six render modes of the mode keys, on the same pose.
    {"mode1_vertices", POSE "at 600 tap 1\nat 900 tap esc\n"},
    {"mode2_wireframe", POSE "at 600 tap 2\nat 900 tap esc\n"},
    {"mode3_constant", POSE "at 600 tap 3\nat 900 tap esc\n"},
    {"mode4_flat", POSE "at 600 tap 4\nat 900 tap esc\n"},
    {"mode5_textured", POSE "at 600 tap 5\nat 900 tap esc\n"},
    {"mode6_textured_shaded", POSE "at 600 tap 6\nat 900 tap esc\n"},
    // Every keyed face on one texture, shaded.
    {"texture0", POSE "at 600 tap 6\nat 700 tap u\nat 900 tap esc\n"},
    {"texture1", POSE "at 600 tap 6\nat 700 tap i\nat 900 tap esc\n"},
    // The same keys held in both rotation modes end in different orientations.
    {"rotation_absolute",
     "at 200 down e\nat 200 down w\nat 200 down f\nat 700 up e\nat 700 up w\nat 700 up f\n"
     "at 900 tap esc\n"},
    {"rotation_incremental",
     "at 100 tap c\nat 200 down e\nat 200 down w\nat 200 down f\nat 700 up e\nat 700 up w\n"
     "at 700 up f\nat 900 tap esc\n"},
    // Turned and travelled, then c: both objects back home, as loaded, the flame in front.
    {"c_reset", POSE "at 400 down up\nat 600 up up\nat 700 tap c\nat 900 tap esc\n"},
    // Travel towards the camera: the cube close up and clipped at the screen's edges, then past
    // the camera, where nothing but the stars may be drawn.
    {"travel_close", "at 200 down down\nat 380 up down\nat 600 tap esc\n"},
    {"travel_past_camera", "at 200 down down\nat 600 up down\nat 700 tap esc\n"},
};

#undef POSE

// How a failure names its case.
void PrintTo(const GoldenCase& c, std::ostream* out) { *out << c.name; }

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// Reads a PNG as RGBA; false when it cannot be read.
bool read_png(const std::string& path, Image* out, bool header_only = false) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  if (header_only) {
    png_image_free(&image);
    return true;
  }
  image.format = PNG_FORMAT_RGBA;
  out->rgba.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr) != 0;
}

std::string absolute(const std::string& path) {
  char buffer[4096];
  if (path.empty() || path[0] == '/' || !getcwd(buffer, sizeof buffer)) return path;
  return std::string(buffer) + "/" + path;
}

// The difference picture: pixels that differ in red, the others a dimmed copy of the expected.
std::vector<uint8_t> difference_picture(const Image& expected, const Image& actual, int* count,
                                        std::string* first) {
  std::vector<uint8_t> diff(expected.rgba.size());
  *count = 0;
  for (size_t i = 0; i < diff.size(); i += 4) {
    const bool same = memcmp(&expected.rgba[i], &actual.rgba[i], 3) == 0;
    if (!same && (*count)++ == 0) {
      const int pixel = static_cast<int>(i / 4);
      *first = "(" + std::to_string(pixel % expected.width) + ", " +
               std::to_string(pixel / expected.width) + ")";
    }
    for (int c = 0; c < 3; c++)
      diff[i + c] = same ? static_cast<uint8_t>(expected.rgba[i + c] / 4) : (c == 0 ? 255 : 0);
    diff[i + 3] = 255;
  }
  return diff;
}

class GoldenFrame : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenFrame, MatchesTheKeptPicture) {
  const GoldenCase& c = GetParam();
  RunFolder folder;
  write_file(folder.dir.file("keys.txt"), c.script);
  const RunResult run = folder.run("--script keys.txt --png frames");
  ASSERT_EQ(run.status, 0) << run.err;

  // The last scan-out in graphics mode: the frame drawn before Escape ended the loop.
  std::string last;
  for (const std::string& name : png_files_in(folder.dir.file("frames"))) {
    Image header;
    const std::string path = folder.dir.file("frames/" + name);
    if (read_png(path, &header, true) && header.width == 320) last = path;
  }
  ASSERT_FALSE(last.empty()) << "the run showed no graphics frame";
  Image actual;
  ASSERT_TRUE(read_png(last, &actual)) << last;

  const std::string expected_path =
      std::string(POLYDEMO_SOURCE_DIR) + "/tests/golden/" + c.name + ".png";
  const char* update = getenv("POLYDEMO_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::string error;
    ASSERT_TRUE(png_write_rgba(expected_path.c_str(), actual.rgba.data(), actual.width,
                               actual.height, &error))
        << error;
    std::cout << "wrote " << expected_path << "\n";
    return;
  }

  Image expected;
  ASSERT_TRUE(read_png(expected_path, &expected))
      << "no expected picture " << expected_path
      << " (POLYDEMO_UPDATE_GOLDEN=1 makes it from this run)";
  ASSERT_EQ(actual.width, expected.width);
  ASSERT_EQ(actual.height, expected.height);

  // The pictures of an earlier failure go, so that what lies in golden-failures/ is current.
  const std::string actual_out = absolute("golden-failures/" + std::string(c.name) + ".png");
  const std::string diff_out = absolute("golden-failures/" + std::string(c.name) + "-diff.png");
  remove(actual_out.c_str());
  remove(diff_out.c_str());

  int count = 0;
  std::string first;
  const std::vector<uint8_t> diff = difference_picture(expected, actual, &count, &first);
  if (count == 0) return;

  mkdir("golden-failures", 0755);
  std::string error;
  EXPECT_TRUE(png_write_rgba(actual_out.c_str(), actual.rgba.data(), actual.width,
                             actual.height, &error))
      << error;
  EXPECT_TRUE(png_write_rgba(diff_out.c_str(), diff.data(), expected.width, expected.height,
                             &error))
      << error;
  ADD_FAILURE() << count << " pixels differ from " << expected_path << ", the first at " << first
                << "\n  actual:     " << actual_out << "\n  difference: " << diff_out;
}

INSTANTIATE_TEST_SUITE_P(Scripts, GoldenFrame, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
