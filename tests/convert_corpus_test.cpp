// polydemo-plg on OBJ files nobody here wrote: Debian's assimp-testmodels corpus (a box, UTF-16
// text, long lines, a concave polygon, a point cloud, lines, vertex colours, materials with
// spaces, models of some 100 KB). Every file either converts into an object that the headless
// program loads and draws, in modes 2 and 4, turning it with a rotation key: no error text, the
// report at the end, the object in the picture; or it is refused with status 2 and a reason.
#include <dirent.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The files of the corpus that hold nothing to draw.
const std::set<std::string> REFUSED = {
    "number_formats.obj",  // its one face joins three points on a line
    "point_cloud.obj",     // vertices only
    "testline.obj",        // lines only
    "testpoints.obj",      // points only
};

const char* const SCRIPT = "at 200 down e\nat 900 up e\nat 900 down r\nat 1400 up r\n";
const char* const RUN_OPTIONS = "--dir run --script keys.txt --escape-after 1500 --png png";

struct Frame {
  std::vector<uint8_t> rgba;
};

// The graphics frames (320 wide) of a run's PNG folder but the first, which may be the start-up
// screen that shows the palette.
std::vector<Frame> graphics_frames(const std::string& folder) {
  std::vector<Frame> frames;
  for (const std::string& name : png_files_in(folder)) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, (folder + "/" + name).c_str())) continue;
    image.format = PNG_FORMAT_RGBA;
    Frame f;
    f.rgba.resize(PNG_IMAGE_SIZE(image));
    const bool read = png_image_finish_read(&image, nullptr, f.rgba.data(), 0, nullptr) != 0;
    if (read && image.width == 320 && image.height == 400) frames.push_back(f);
    png_image_free(&image);
  }
  if (!frames.empty()) frames.erase(frames.begin());
  return frames;
}

// A run folder: the picture, an empty flame (so that only the object differs from the
// reference), the key script, and the object as cube.plg when given.
void prepare(const TempDir& dir, const std::string& cube) {
  run_command("mkdir -p run && cp '" + asset_path("shuttile.pcx") + "' run/", dir.path, nullptr,
              nullptr);
  write_file(dir.file("run/flame.plg"), "flame 0 0\n");
  write_file(dir.file("keys.txt"), SCRIPT);
  if (!cube.empty()) write_file(dir.file("run/cube.plg"), cube);
}

std::vector<std::string> corpus_files() {
  std::vector<std::string> names;
  if (DIR* d = opendir(POLYDEMO_OBJ_CORPUS)) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 4 && name.substr(name.size() - 4) == ".obj") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ConverterCorpus, IsInstalled) {
  EXPECT_GE(corpus_files().size(), 20u) << "the OBJ files of assimp-testmodels are missing from "
                                        << POLYDEMO_OBJ_CORPUS
                                        << " (scripts/packages.sh installs them)";
}

class ConverterCorpusFile : public testing::TestWithParam<std::string> {};

TEST_P(ConverterCorpusFile, ConvertsAndIsDrawnInModes2And4OrIsRefusedWithAReason) {
  const std::string name = GetParam();
  // The same run without an object: the stars alone.
  TempDir reference;
  prepare(reference, "empty 0 0\n");
  std::string out, err;
  ASSERT_EQ(run_command(headless_path() + " " + RUN_OPTIONS, reference.path, &out, &err), 0) << err;
  const std::vector<Frame> stars = graphics_frames(reference.file("png"));
  ASSERT_FALSE(stars.empty());
  const std::vector<uint8_t>& sky = stars.back().rgba;
  for (const Frame& f : stars) ASSERT_EQ(f.rgba, sky) << "the stars alone should stand still";

  for (int mode : {2, 4}) {
    SCOPED_TRACE(name + " in mode " + std::to_string(mode));
    TempDir dir;
    prepare(dir, "");
    const int status = run_command(std::string("'") + POLYDEMO_PLG_CONVERTER + "' --mode " +
                                       std::to_string(mode) + " '" + POLYDEMO_OBJ_CORPUS + "/" +
                                       name + "' run/cube.plg",
                                   dir.path, &out, &err);
    if (REFUSED.count(name)) {
      EXPECT_EQ(status, 2) << out << err;
      EXPECT_NE(err.find("refused: "), std::string::npos) << err;
      EXPECT_GT(err.size(), err.find("refused: ") + 12) << "a reason: " << err;
      EXPECT_FALSE(file_exists(dir.file("run/cube.plg")));
      continue;
    }
    ASSERT_EQ(status, 0) << out << err;
    EXPECT_EQ(err, "");
    EXPECT_NE(out.find("wrote run/cube.plg"), std::string::npos) << out;

    ASSERT_EQ(run_command(headless_path() + " " + RUN_OPTIONS + " --every 3", dir.path, &out, &err),
              0)
        << out << err;
    EXPECT_EQ(err, "");
    for (const char* fault : {"Error", "sorry", "Couldn't", "couldn't"})
      EXPECT_EQ(out.find(fault), std::string::npos) << out;
    EXPECT_NE(out.find("seconds have elapsed"), std::string::npos) << out;
    EXPECT_NE(out.find("frames per second"), std::string::npos) << out;
    int most = 0;  // pixels of the object in the frame that shows most of it
    for (const Frame& f : graphics_frames(dir.file("png"))) {
      int differing = 0;
      for (size_t i = 0; i < f.rgba.size() && i < sky.size(); i += 4)
        differing += f.rgba[i] != sky[i] || f.rgba[i + 1] != sky[i + 1] || f.rgba[i + 2] != sky[i + 2];
      most = std::max(most, differing);
    }
    EXPECT_GT(most, mode == 2 ? 200 : 0) << "the object is not in the picture";
  }
}

// One case a file, named after it ("box_obj").
INSTANTIATE_TEST_SUITE_P(Assimp, ConverterCorpusFile, testing::ValuesIn(corpus_files()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ConverterCorpusFile);

}  // namespace
