// The scene in whole-program runs of the headless host: held rotation keys and arrows, the c
// key, the start-up messages of failed object loads, and object files from other programs
// loaded and run as the scene's objects.
#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "demo/scene.h"
#include "geometry/rotation.h"
#include "geometry/vectors.h"
#include "geometry/view.h"
#include "test_support.h"

namespace {

typedef std::map<std::string, std::vector<double>> SceneState;

SceneState parse_state(const std::string& text) {
  SceneState state;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    double value;
    while (fields >> value) state[name].push_back(value);
  }
  return state;
}

struct SceneRunResult {
  int status;
  std::string out, err;
  SceneState state;
};

const char* const WELCOME_END = "Press any key to continue\n";

// The folder of all runs: the assets, and the shade table that the first run writes.
class SceneRunTest : public ::testing::Test {
 protected:
  static TempDir* dir;
  static void SetUpTestSuite() {
    dir = new TempDir();
    copy_assets(dir->path);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }

  // Runs the program in a folder with the given script and returns what it left.
  SceneRunResult run(const std::string& folder, const std::string& script) {
    write_file(folder + "/script.txt", script);
    SceneRunResult r;
    std::string command = "'" + headless_path() + "' --script script.txt --dump-state state.txt";
    remove((folder + "/state.txt").c_str());
    r.status = run_command(command, folder, &r.out, &r.err);
    r.state = parse_state(read_file(folder + "/state.txt"));
    return r;
  }

  // A folder of its own with the assets, cube.plg and flame.plg replaced where given ("" for
  // none at all).
  std::string folder_with(const char* name, const std::string* cube, const std::string* flame) {
    std::string folder = dir->file(name);
    mkdir_or_fail(folder);
    for (const char* asset : {"shuttile.pcx", "256x64.bal"}) {
      if (file_exists(dir->file(asset))) write_file(folder + "/" + asset, read_file(dir->file(asset)));
    }
    if (cube && !cube->empty()) write_file(folder + "/cube.plg", *cube);
    if (flame && !flame->empty()) write_file(folder + "/flame.plg", *flame);
    return folder;
  }

  static void mkdir_or_fail(const std::string& path) {
    std::string out, err;
    ASSERT_EQ(run_command("mkdir -p '" + path + "'", "", &out, &err), 0) << err;
  }
};
TempDir* SceneRunTest::dir = nullptr;

// What the program wrote after its welcome text.
std::string after_welcome(const std::string& out) {
  size_t at = out.find(WELCOME_END);
  return at == std::string::npos ? out : out.substr(at + strlen(WELCOME_END));
}

void expect_value(const SceneState& state, const std::string& name,
                  const std::vector<double>& expected) {
  auto found = state.find(name);
  ASSERT_NE(found, state.end()) << "no " << name << " in the state";
  ASSERT_EQ(found->second.size(), expected.size()) << name;
  for (size_t k = 0; k < expected.size(); k++) {
    EXPECT_EQ(found->second[k], expected[k]) << name << "[" << k << "]";
  }
}

const std::vector<double>& value(const SceneState& state, const std::string& name, size_t size) {
  static const std::vector<double> zeros(8, 0.0);
  auto found = state.find(name);
  if (found == state.end() || found->second.size() != size) {
    ADD_FAILURE() << "no " << name << " of " << size << " values in the state";
    return zeros;
  }
  return found->second;
}

TEST_F(SceneRunTest, HeldRotationKeyAndArrowTurnAndMoveTheScene) {
  // w for a second (about 60 ticks), then forward for half a second, then Escape.
  SceneRunResult r = run(dir->path,
              "at 1000 down w\nat 2000 up w\n"
              "at 2500 down up\nat 3000 up up\n"
              "at 3500 down esc\n");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_NE(r.out.find("seconds have elapsed"), std::string::npos)
      << "the run did not reach the report:\n" << r.out;

  ASSERT_EQ(value(r.state, "rotation_mode", 1)[0], 1)
      << "start-up did not set rotation mode 1: is the scene (load_scene_objects, "
         "place_scene_objects, the frame keys) wired into demo_main?";
  const std::vector<double>& angles = value(r.state, "object_angles", 3);
  EXPECT_EQ(angles[0], 1);  // the value at load: no key turned x
  EXPECT_NEAR(angles[1], 300, 5);  // 5 degrees a tick for 60 +- 1 ticks
  EXPECT_EQ(angles[2], 0);

  // Absolute mode: vertex 12 is the loaded (0, 0, 60) turned by the angles as they stand.
  build_trig_tables();
  static SceneObject probe;
  probe.vertex_count = 1;
  probe.backup_vertices[0] = Point4{0, 0, 60, 1};
  rotation_mode = 1;
  rotate_object(&probe, static_cast<int>(angles[0]), static_cast<int>(angles[1]),
                static_cast<int>(angles[2]));
  const std::vector<double>& ahead = value(r.state, "cube_vertex_12", 3);
  EXPECT_NEAR(ahead[0], probe.vertices[0].x, 2e-3);
  EXPECT_NEAR(ahead[1], probe.vertices[0].y, 2e-3);
  EXPECT_NEAR(ahead[2], probe.vertices[0].z, 2e-3);
  const std::vector<double>& dir3 = value(r.state, "travel_dir", 3);
  for (int k = 0; k < 3; k++) EXPECT_EQ(dir3[k], std::trunc(ahead[k])) << "travel_dir " << k;

  // Forward along the turned nose: both objects by the same whole steps, the camera on the
  // cube's x and y.
  const std::vector<double>& cube = value(r.state, "cube_position", 3);
  const std::vector<double>& flame = value(r.state, "flame_position", 3);
  const std::vector<double>& camera = value(r.state, "camera_pos", 3);
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(cube[k], flame[k]) << "component " << k;
    EXPECT_EQ(cube[k], std::trunc(cube[k])) << "component " << k << " is not whole";
  }
  EXPECT_EQ(camera[0], cube[0]);
  EXPECT_EQ(camera[1], cube[1]);
  EXPECT_EQ(camera[2], 0);
  const double moved[3] = {cube[0], cube[1], cube[2] - OBJECT_HOME_Z};
  for (int k = 0; k < 3; k++) {
    // About 30 ticks of 0.3 * travel_dir each, truncated per frame.
    double full = 30 * 0.3 * dir3[k];
    EXPECT_LE(std::fabs(moved[k]), std::fabs(full) * 1.1 + 1) << "component " << k;
    if (std::fabs(full) >= 30) {
      EXPECT_GT(moved[k] * dir3[k], 0) << "component " << k << " moved against travel_dir";
      EXPECT_GE(std::fabs(moved[k]), std::fabs(full) * 0.7) << "component " << k;
    }
  }
}

TEST_F(SceneRunTest, CKeyRestoresTheLoadedSceneAndTogglesTheMode) {
  SceneRunResult r = run(dir->path,
              "at 1000 down e\nat 1500 up e\n"
              "at 1600 down down\nat 1900 up down\n"
              "at 2000 tap c\n"
              "at 2500 down esc\n");
  ASSERT_EQ(r.status, 0) << r.err;
  expect_value(r.state, "rotation_mode", {0});
  expect_value(r.state, "object_angles", {0, 0, 0});
  expect_value(r.state, "cube_position", {0, 0, 300});
  expect_value(r.state, "flame_position", {0, 0, 300});
  expect_value(r.state, "camera_pos", {0, 0, 0});
  expect_value(r.state, "cube_vertex_12", {0, 0, 60});
  expect_value(r.state, "travel_dir", {0, 0, 60});
}

TEST_F(SceneRunTest, FailedLoadsStopStartUpWithTheirMessages) {
  // Two cases use shared test files; without them the other two still run.
  const bool shared = testdata_present();
  const std::string ball = shared ? read_file(testdata_path("plg/BALL.PLG")) : "";
  const std::string not_plg = shared ? read_file(testdata_path("plg/truecube.plg")) : "";
  const std::string cube = read_file(asset_path("cube.plg"));
  const std::string none;
  struct Case {
    const char* name;
    const std::string* cube;
    const std::string* flame;
    std::string output;
  };
  const Case cases[] = {
      // The flame is not tried after the cube failed.
      {"no-files", &none, &none, "\nCouldn't open file cube.plg" "Error in cube.plg - press any key\n"},
      {"cube-over-limit", &ball, &none,
       "sorry... right now the engine is limited to 48 vertices per object\n"
       "you can change the limit and rebuild the demo if you wish...\n"
       "Error in cube.plg - press any key\n"},
      {"no-flame", &cube, &none, "\nCouldn't open file flame.plg" "Error in flame.plg - press any key\n"},
      {"flame-not-plg", &cube, &not_plg,
       "\nError with PLG file flame.plg" "Error in flame.plg - press any key\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!shared && (c.cube == &ball || c.flame == &not_plg)) continue;
    std::string folder = folder_with(c.name, c.cube, c.flame);
    SceneRunResult r = run(folder, "at 60000 down esc\n");
    // The program's texts as they are; the start failed, so the status says so, and the host
    // names the folder it ran in.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(after_welcome(r.out), c.output);
    // A folder without the flame holds no data: the host says so first, then runs there.
    std::string last = "polydemo-headless: could not load the scene's objects from " + folder +
                       " (--dir DIR names the folder that holds cube.plg, flame.plg, "
                       "shuttile.pcx and 256x64.bal)\n";
    std::string note = c.flame == &none ? "polydemo-headless: no folder holds cube.plg and "
                                          "flame.plg; looked in:\n  " + folder +
                                              " (the current folder)\n"
                                        : std::string();
    EXPECT_EQ(r.err.substr(0, note.size()), note) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), last.size())), last) << r.err;
    if (note.empty()) {
      EXPECT_EQ(r.err, last);
    }
  }
  SKIP_WITHOUT_TESTDATA();
}

TEST_F(SceneRunTest, ObjectFilesFromOtherProgramsLoadAndRun) {
  SKIP_WITHOUT_TESTDATA();
  // Each serves as both objects while every kind of key is held: modes, textures, rotation in
  // both modes, travel.
  const char* const script =
      "at 300 down 1\nat 400 up 1\nat 400 down w\nat 500 down e\nat 600 down f\n"
      "at 700 down 2\nat 800 up 2\nat 800 down 3\nat 900 up 3\nat 900 down 4\nat 1000 up 4\n"
      "at 1000 down 5\nat 1100 up 5\nat 1100 down i\nat 1200 down 6\nat 1300 up 6\n"
      "at 1300 down up\nat 1500 up up\nat 1500 down down\nat 1700 up down\n"
      "at 1800 tap c\nat 2000 down r\nat 2000 down d\nat 2000 down s\n"
      "at 2500 down esc\n";
  for (const char* name : {"COLORFUL.PLG", "VIPER.PLG", "diamond.plg", "old.plg", "wall.plg",
                           "test.plg", "twolines.plg", "intersect.plg"}) {
    SCOPED_TRACE(name);
    const std::string text = read_file(testdata_path(std::string("plg/") + name));
    std::string folder = folder_with(name, &text, &text);
    SceneRunResult r = run(folder, script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(after_welcome(r.out).find("Error"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("seconds have elapsed"), std::string::npos) << r.out;
    expect_value(r.state, "rotation_mode", {0});
  }
}

}  // namespace
