// Where the hosts find the program's data and which folder they run it in: the lookup order
// (--dir, the current folder, $XDG_DATA_HOME, $XDG_DATA_DIRS, beside the binary), the note
// naming every folder tried when none holds the objects, the cache folder that keeps the shade
// table when the data is not the user's to write, --cube and --flame, and the picture's
// messages on stderr. Each case runs the real headless program with its own HOME and XDG
// folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

struct HostRun {
  int status;
  std::string out, err, state;
};

// A home of its own, and the folders a case puts data in.
class RunFolderTest : public ::testing::Test {
 protected:
  TempDir root;
  std::string home, here, system_a, system_b, cache;

  void SetUp() override {
    home = root.file("home");
    here = root.file("here");
    system_a = root.file("sys-a");
    system_b = root.file("sys-b");
    cache = home + "/.cache/polydemo";
    for (const std::string& d : {home, here, system_a, system_b}) make(d);
  }

  static void make(const std::string& folder) {
    std::string out, err;
    ASSERT_EQ(0, run_command("mkdir -p '" + folder + "'", "", &out, &err)) << err;
  }

  // The assets in folder (made when missing); cube: the cube's text, or the asset.
  static void data_in(const std::string& folder, const std::string& cube = "") {
    make(folder);
    copy_assets(folder);
    if (!cube.empty()) write_file(folder + "/cube.plg", cube);
  }

  // The headless host run in `here`, with HOME set and the XDG variables unset but
  // XDG_DATA_DIRS (the two system folders).
  HostRun run(const std::string& options) {
    HostRun r;
    std::string command = "env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME='" +
                          home + "' XDG_DATA_DIRS='" + system_a + ":" + system_b +
                          "' timeout 60 '" + headless_path() + "' --escape-after 300 " +
                          "--dump-state '" + root.file("state.txt") + "' " + options;
    remove(root.file("state.txt").c_str());
    r.status = run_command(command, here, &r.out, &r.err);
    r.state = file_exists(root.file("state.txt")) ? read_file(root.file("state.txt")) : "";
    return r;
  }

  // The host's run folders under the cache.
  std::vector<std::string> run_folders() {
    std::string out, err;
    run_command("ls -1 '" + cache + "' 2>/dev/null", "", &out, &err);
    std::vector<std::string> names;
    size_t at = 0;
    while (at < out.size()) {
      size_t nl = out.find('\n', at);
      names.push_back(cache + "/" + out.substr(at, nl - at));
      at = nl + 1;
    }
    return names;
  }
};

// The cube asset with its nose tip (vertex 12) moved to z = tip: a cube that a state dump tells
// apart from the asset.
std::string cube_with_tip(int tip) {
  std::string text = read_file(asset_path("cube.plg"));
  size_t at = text.find("\n  0   0  60");
  if (at == std::string::npos) at = text.find("\n0 0 60");
  EXPECT_NE(at, std::string::npos) << "the cube asset's nose tip moved";
  size_t end = text.find('\n', at + 1);
  return text.substr(0, at) + "\n0 0 " + std::to_string(tip) + text.substr(end);
}

std::string tip_of(const std::string& state) {
  size_t at = state.find("cube_vertex_12 ");
  return at == std::string::npos ? "" : state.substr(at, state.find('\n', at) - at);
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TEST_F(RunFolderTest, DataComesFromTheFirstFolderThatHoldsItAndTheTableStaysWithTheUser) {
  // Each case: where good data is, with a broken cube in every folder after it (so taking a
  // later folder fails the start), and where the table must end up.
  const std::string broken = "not a plg file\n";
  struct Case {
    const char* name;
    const char* dir;     // --dir, relative to root (nullptr: none)
    const char* good;    // the folder with the data
    const char* later;   // folders after it in the order, with a broken cube
    const char* table;   // where the table is written ("cache": a run folder of the host's)
    const char* note;    // a line on stderr, or ""
  };
  const Case cases[] = {
      {"--dir", "d", "d", "here home/.local/share/polydemo sys-a/polydemo", "d", ""},
      {"current folder past a --dir without it", "d", "here",
       "home/.local/share/polydemo sys-b/polydemo", "here",
       "(--dir) does not hold cube.plg and flame.plg; using the data in "},
      {"$XDG_DATA_HOME", nullptr, "home/.local/share/polydemo", "sys-a/polydemo",
       "home/.local/share/polydemo", ""},
      {"$XDG_DATA_DIRS, second entry", nullptr, "sys-b/polydemo", "", "cache", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out, err;
    run_command("rm -rf here/* home sys-a/* sys-b/* d && mkdir -p here home", root.path, &out,
                &err);
    if (c.dir) make(root.file(c.dir));
    data_in(root.file(c.good));
    std::string later = c.later;
    for (size_t at = 0; at < later.size();) {
      size_t space = later.find(' ', at);
      if (space == std::string::npos) space = later.size();
      data_in(root.file(later.substr(at, space - at)), broken);
      at = space + 1;
    }
    HostRun r = run(c.dir ? std::string("--dir ../") + c.dir : "");
    EXPECT_EQ(0, r.status) << r.out << r.err;
    if (*c.note) {
      EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
    } else {
      EXPECT_EQ("", r.err);
    }
    std::string table = std::string(c.table) == "cache" ? "" : root.file(c.table) + "/256x64.bal";
    if (table.empty()) {
      std::vector<std::string> runs = run_folders();
      ASSERT_EQ(1u, runs.size());
      table = runs[0] + "/256x64.bal";
      EXPECT_FALSE(file_exists(root.file(c.good) + "/256x64.bal")) << "wrote into the install";
    }
    EXPECT_TRUE(is_regular_file(table)) << table;
  }
}

TEST_F(RunFolderTest, NoFolderHoldingTheObjectsIsSaidAtOnceWithEveryFolderTried) {
  make(root.file("d"));
  HostRun r = run("--dir ../d");
  EXPECT_EQ(1, r.status);
  std::string listing = "polydemo-headless: no folder holds cube.plg and flame.plg; looked in:\n"
                        "  " + root.file("here/../d") + " (--dir)\n"
                        "  " + here + " (the current folder)\n"
                        "  " + home + "/.local/share/polydemo ($XDG_DATA_HOME)\n"
                        "  " + system_a + "/polydemo ($XDG_DATA_DIRS)\n"
                        "  " + system_b + "/polydemo ($XDG_DATA_DIRS)\n"
                        "  ";
  EXPECT_EQ(listing, r.err.substr(0, listing.size())) << r.err;
  EXPECT_NE(r.err.find("/share/polydemo (beside the program)\n"), std::string::npos) << r.err;
  // Then the program's own words, in --dir as before.
  EXPECT_NE(r.out.find("Couldn't open file cube.plg"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("could not load the scene's objects from " + root.file("d") + " "),
            std::string::npos)
      << r.err;
}

TEST_F(RunFolderTest, TheCacheKeepsOneTablePerPictureAndNeverAStaleOne) {
  data_in(system_a + "/polydemo");
  std::string data = system_a + "/polydemo";

  // No table with the data: the program computes it into a run folder of the host's.
  HostRun first = run("");
  ASSERT_EQ(0, first.status) << first.err;
  std::vector<std::string> runs = run_folders();
  ASSERT_EQ(1u, runs.size());
  std::string table = runs[0] + "/256x64.bal";
  ASSERT_TRUE(is_regular_file(table));
  EXPECT_FALSE(file_exists(data + "/256x64.bal"));
  std::string made = read_file(table);

  // Kept: the next start reads it and does not write it again.
  struct stat before, after;
  ASSERT_EQ(0, stat(table.c_str(), &before));
  sleep(1);
  ASSERT_EQ(0, run("").status);
  ASSERT_EQ(0, stat(table.c_str(), &after));
  EXPECT_EQ(before.st_mtime, after.st_mtime) << "the cached table was written again";

  // Another picture (its palette changed): a run folder of its own and a table of its own,
  // the one a fresh folder with that picture gets.
  std::string picture = read_file(asset_path("shuttile.pcx"));
  picture[picture.size() - 700] ^= 0x3f;
  write_file(data + "/shuttile.pcx", picture);
  ASSERT_EQ(0, run("").status);
  runs = run_folders();
  ASSERT_EQ(2u, runs.size());
  TempDir fresh;
  copy_assets(fresh.path);
  write_file(fresh.file("shuttile.pcx"), picture);
  std::string out, err;
  ASSERT_EQ(0, run_command("'" + headless_path() + "' --escape-after 300", fresh.path, &out, &err));
  std::string expected = read_file(fresh.file("256x64.bal"));
  EXPECT_NE(made, expected) << "the changed palette should give another table";
  int matching = 0;
  for (const std::string& r : runs) matching += read_file(r + "/256x64.bal") == expected;
  EXPECT_EQ(1, matching) << "the new picture's run folder holds its own table";

  // A table with the data that is older than its picture is not taken for it.
  write_file(data + "/256x64.bal", made);  // the old picture's table
  struct timeval old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(0, utimes((data + "/256x64.bal").c_str(), old_times));
  run_command("rm -rf '" + cache + "'", "", &out, &err);
  ASSERT_EQ(0, run("").status);
  runs = run_folders();
  ASSERT_EQ(1u, runs.size());
  EXPECT_EQ(expected, read_file(runs[0] + "/256x64.bal")) << "a stale table was used";
  // One made after its picture is: copied, so that the first start needs no computing.
  write_file(data + "/256x64.bal", expected);
  run_command("rm -rf '" + cache + "'", "", &out, &err);
  ASSERT_EQ(0, run("").status);
  runs = run_folders();
  ASSERT_EQ(1u, runs.size());
  EXPECT_TRUE(is_regular_file(runs[0] + "/256x64.bal"));
  EXPECT_EQ(expected, read_file(runs[0] + "/256x64.bal"));
}

TEST_F(RunFolderTest, CubeAndFlameShowTheUsersFilesWithoutTouchingTheDataFolder) {
  data_in(here);
  write_file(root.file("mine.plg"), cube_with_tip(90));
  HostRun asset = run("");
  ASSERT_EQ(0, asset.status) << asset.err;
  HostRun mine = run("--cube ../mine.plg");
  ASSERT_EQ(0, mine.status) << mine.err;
  EXPECT_EQ("", mine.err);
  EXPECT_NE(tip_of(asset.state), tip_of(mine.state)) << "the cube shown is not the user's";
  EXPECT_EQ(0u, tip_of(mine.state).find("cube_vertex_12 0.000 0.000 90.000")) << mine.state;
  // The data folder gets no links; the run folder, the table of the data folder's.
  std::string out, err;
  run_command("ls -A", here, &out, &err);
  EXPECT_EQ("256x64.bal\ncube.plg\nflame.plg\nshuttile.pcx\n", out);
  std::vector<std::string> runs = run_folders();
  ASSERT_EQ(1u, runs.size());
  EXPECT_EQ(read_file(here + "/256x64.bal"), read_file(runs[0] + "/256x64.bal"));
  // Both objects the user's: the flame too, from anywhere, no data folder needed but for the
  // picture.
  HostRun both = run("--cube ../mine.plg --flame '" + asset_path("flame.plg") + "'");
  EXPECT_EQ(0, both.status) << both.err;
  EXPECT_EQ(tip_of(mine.state), tip_of(both.state));

  // A file that cannot be read is the command line's fault: status 2 before anything runs.
  struct Case {
    const char* options;
    const char* err;
  };
  const Case refusals[] = {
      {"--cube nothing.plg",
       "polydemo-headless: cannot read nothing.plg (--cube): No such file or directory\n"},
      {"--flame .", "polydemo-headless: cannot read . (--flame): it is a folder\n"},
      {"--cube", "polydemo-headless: option --cube needs an argument (see polydemo-headless "
                 "--help)\n"},
  };
  for (const Case& c : refusals) {
    HostRun r = run(c.options);
    EXPECT_EQ(2, r.status) << c.options;
    EXPECT_EQ(c.err, r.err) << c.options;
    EXPECT_EQ("", r.out) << c.options;
  }
}

TEST_F(RunFolderTest, AMissingOrDamagedPictureIsSaidOnStderr) {
  data_in(here);
  const std::string whole = read_file(asset_path("shuttile.pcx"));
  struct Case {
    const char* name;
    bool present;
    std::string picture;
    std::string err;
  };
  const Case cases[] = {
      {"missing", false, "",
       "polydemo-headless: Couldn't open file shuttile.pcx in " + here +
           "; the textured modes have no picture\n"},
      {"too short", true, whole.substr(0, 900),
       "polydemo-headless: Error with PCX file shuttile.pcx (too short for its header, image "
       "data and palette) in " + here + "; the textured modes have no picture\n"},
      {"whole", true, whole, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    remove((here + "/shuttile.pcx").c_str());
    remove((here + "/256x64.bal").c_str());
    if (c.present) write_file(here + "/shuttile.pcx", c.picture);
    HostRun r = run("");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(c.err, r.err);
  }
}

}  // namespace
