// The headless host's --inspect and --overlay on the demo itself: each JSON record against the
// PNG file of the same picture (read back by libpng), the port accesses of a frame at the
// scanlines the display timing puts them, the list in the sort's order, the overlays in the
// PNG files and the GIF (read by Python's imaging library), and that the program's console
// output and state dump do not change with the inspector on.
#include <gtest/gtest.h>
#include <dirent.h>
#include <png.h>

#include <algorithm>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/common/inspect_overlay.h"
#include "test_support.h"

using nlohmann::json;

namespace {

std::vector<uint8_t> read_png_rgba(const std::string& path, int* width, int* height) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return {};
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return rgba;
}

std::string colour_of(const uint8_t* p) {
  char text[8];
  snprintf(text, sizeof text, "#%02x%02x%02x", p[0], p[1], p[2]);
  return text;
}

// The JSON files of a folder, sorted.
std::vector<std::string> json_files_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// One run with turns and a mode change, shared by the tests: PNG files and their records.
struct InspectedRun : ::testing::Test {
  static RunFolder* folder;
  static RunResult result;
  static void SetUpTestSuite() {
    folder = new RunFolder;
    write_file(folder->dir.file("keys.txt"),
               "at 400 down w\nat 700 up w\nat 800 tap 6\nat 1100 tap 2\nat 1300 tap esc\n");
    // Every fifth picture: enough frames of each mode, and quick under the sanitizers.
    result = folder->run(
        "--script keys.txt --png png --every 5 --inspect js --dump-state state.txt");
  }
  static void TearDownTestSuite() { delete folder; }
  json record(const std::string& name) {
    return json::parse(read_file(folder->dir.file("js/" + name)));
  }
};
RunFolder* InspectedRun::folder = nullptr;
RunResult InspectedRun::result;

TEST_F(InspectedRun, EachRecordsLastWritesArePixelsOfItsPicture) {
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> records = json_files_in(folder->dir.file("js"));
  ASSERT_GT(records.size(), 5u);
  for (const std::string& name : records) {
    SCOPED_TRACE(name);
    const json j = record(name);
    EXPECT_EQ(j["format"], "polydemo-frame");
    int width = 0, height = 0;
    const std::vector<uint8_t> png = read_png_rgba(
        folder->dir.file("png/" + name.substr(0, name.size() - 5) + ".png"), &width, &height);
    ASSERT_EQ(width, 320);
    ASSERT_EQ(height, 400);
    // The page after the frame: 0 where nothing was written, else the last write's colour.
    std::vector<int> page(320 * 400, 0);
    for (const json& w : j["writes"]) page[w[1].get<int>() * 320 + w[0].get<int>()] = w[4];
    const json& palette = j["palette"];
    int differing = 0;
    for (int i = 0; i < 320 * 400; ++i)
      differing += palette[page[i]].get<std::string>() != colour_of(&png[i * 4]);
    EXPECT_EQ(differing, 0);
    // Depth keys in the sort's order, far to near; showing pixels never exceed those written.
    double previous = 1e30;
    for (const json& row : j["rows"]) {
      EXPECT_LE(row["depth"].get<double>(), previous);
      previous = row["depth"];
      EXPECT_LE(row["pixels_showing"].get<int>(), row["pixels_written"].get<int>());
    }
  }
}

// A frame's ports: the retrace wait polls Input Status 1 until the retrace begins (line 412);
// page selection, the clear and the fills write the Map Mask; the flip writes the start
// address once the display is enabled again, at the top of the next frame of the display.
TEST_F(InspectedRun, AFramesPortsFallAtTheirScanlines) {
  ASSERT_EQ(result.status, 0) << result.err;
  const json j = record(json_files_in(folder->dir.file("js")).back());
  const json& names = j["stage_names"];
  int polls = 0, map_masks = 0, start_address = 0, first_stage_polls = 0;
  int last_poll_scanline = -1;
  bool left_first_wait = false;
  for (const json& p : j["ports"]) {
    const int port = p[1], value = p[2], write = p[3], scanline = p[4];
    const std::string stage = names[p[6].get<int>()];
    if (stage != "wait") left_first_wait = true;
    if (port == 0x3DA && !write) {
      ++polls;
      if (!left_first_wait) ++first_stage_polls, last_poll_scanline = scanline;
    }
    if (port == 0x3C4 && write && value == 2) ++map_masks;
    if (port == 0x3D4 && write && (value == 0x0C || value == 0x0D)) {
      ++start_address;
      EXPECT_EQ(stage, "flip");
      EXPECT_LT(scanline, 400) << "written while the display shows";
    }
  }
  EXPECT_GT(first_stage_polls, 1) << "a busy wait";
  EXPECT_EQ(last_poll_scanline, 412) << "the poll that saw the retrace begin";
  EXPECT_GT(polls, first_stage_polls) << "the wait for the display after drawing";
  EXPECT_GT(map_masks, 4);
  EXPECT_EQ(start_address, 2) << "high and low byte";
  // Stage times are machine time: in virtual time only the waits take any.
  int64_t total = 0;
  for (const auto& item : j["stage_ns"].items()) total += item.value().get<int64_t>();
  EXPECT_EQ(total, j["end_ns"].get<int64_t>() - j["start_ns"].get<int64_t>());
  EXPECT_EQ(j["stage_ns"]["fill"], 0);
}

TEST_F(InspectedRun, TheProgramRunsTheSameWithTheInspectorOn) {
  ASSERT_EQ(result.status, 0) << result.err;
  RunFolder plain;
  write_file(plain.dir.file("keys.txt"), read_file(folder->dir.file("keys.txt")));
  const RunResult r = plain.run("--script keys.txt --png png --every 5 --dump-state state.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, result.out) << "console bytes";
  EXPECT_EQ(read_file(plain.dir.file("state.txt")), read_file(folder->dir.file("state.txt")));
  const std::vector<std::string> a = png_files_in(plain.dir.file("png"));
  const std::vector<std::string> b = png_files_in(folder->dir.file("png"));
  ASSERT_EQ(a, b);
  for (const std::string& name : a)
    EXPECT_EQ(read_file(plain.dir.file("png/" + name)), read_file(folder->dir.file("png/" + name)))
        << name;
}

// The overdraw overlay's PNG: every pixel the heat colour of its write count in the record,
// over the luminance of the colour the record leaves there.
TEST(InspectOverlay, OverdrawPicturesShowEachPixelsWriteCount) {
  RunFolder folder;
  RunResult r =
      folder.run("--escape-after 900 --png heat --every 10 --overlay overdraw --inspect js");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> records = json_files_in(folder.dir.file("js"));
  ASSERT_FALSE(records.empty());
  const std::string name = records.back().substr(0, records.back().size() - 5);
  const json j = json::parse(read_file(folder.dir.file("js/" + records.back())));
  std::vector<int> counts(320 * 400, 0), page(320 * 400, 0);
  for (const json& w : j["writes"]) {
    const int i = w[1].get<int>() * 320 + w[0].get<int>();
    ++counts[i];
    page[i] = w[4];
  }
  int w = 0, h = 0;
  const std::vector<uint8_t> heat = read_png_rgba(folder.dir.file("heat/" + name + ".png"), &w, &h);
  ASSERT_EQ(heat.size(), 320u * 400 * 4);
  int differing = 0, overdrawn = 0;
  for (int i = 0; i < 320 * 400; ++i) {
    const std::string text = j["palette"][page[i]];
    const uint32_t c = static_cast<uint32_t>(std::stoul(text.substr(1), nullptr, 16));
    const int red = c >> 16, green = (c >> 8) & 0xFF, blue = c & 0xFF;
    const int luminance = ((red * 3 + green * 6 + blue) / 10) >> 4;
    const uint32_t want = overdraw_colour(counts[i] > 15 ? 15 : counts[i], luminance * 17);
    const uint8_t* q = &heat[i * 4];
    differing += (q[0] | q[1] << 8 | q[2] << 16 | 0xFF000000u) != want;
    overdrawn += counts[i] > 1;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(overdrawn, 50) << "the quadrilaterals' diagonals are drawn twice";
}

// The overlays reach the GIF as they reach the PNG files: each GIF frame, decoded by Python's
// imaging library, is the PNG file of its retrace.
TEST(InspectOverlay, TheGifShowsTheSameOverlaysAsThePngFiles) {
  for (const char* kind : {"outlines", "overdraw"}) {
    SCOPED_TRACE(kind);
    RunFolder folder;
    const RunResult r =
        folder.run(std::string("--escape-after 450 --png every --png-every-retrace --gif run.gif "
                               "--gif-graphics-only --gif-fps 70 --gif-scale native --overlay ") +
                   kind);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string out, err;
    const int status = run_command(std::string("/usr/bin/python3 '") + POLYDEMO_SOURCE_DIR +
                                       "/tests/support/gif_check.py' every-retrace '" +
                                       folder.dir.file("run.gif") + "' '" +
                                       folder.dir.file("every") + "'",
                                   "", &out, &err);
    EXPECT_EQ(status, 0) << out << err;
  }
}

TEST(InspectOverlay, OverlayAndInspectOptionsAreChecked) {
  RunFolder folder;
  RunResult r = folder.run("--escape-after 100 --overlay heat --png png");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--overlay takes overdraw, outlines or order"), std::string::npos) << r.err;
  r = folder.run("--escape-after 100 --overlay order");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("only with --png or --gif"), std::string::npos) << r.err;
  write_file(folder.dir.file("taken"), "a file, not a folder");
  r = folder.run("--escape-after 100 --inspect taken");
  EXPECT_EQ(r.status, 4) << r.err;
}

}  // namespace
