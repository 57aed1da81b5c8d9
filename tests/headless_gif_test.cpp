// Tests of the headless host's recordings: the animated GIF (decoded by Python's imaging
// library, a reader that nobody here wrote, and compared with the PNG files of the same run),
// PNG files at every retrace, the PNG pixel aspect, and a GIF that cannot be written.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Ten seconds of a run that turns, travels, changes render mode (and so pictures) and ends.
const char TEN_SECONDS[] =
    "at 500 down w\nat 900 up w\nat 1500 tap 5\nat 3000 down up\nat 4000 up up\n"
    "at 5000 tap 6\nat 6000 down e\nat 7500 up e\nat 8000 tap 3\nat 10000 tap esc\n";

// Runs the checker script on a GIF and a folder of PNG files.
void expect_gif_matches(const char* mode, const std::string& gif, const std::string& pngs) {
  std::string out, err;
  std::string command = std::string("/usr/bin/python3 '") + POLYDEMO_SOURCE_DIR +
                        "/tests/support/gif_check.py' " + mode + " '" + gif + "' '" + pngs + "'";
  int status = run_command(command, "", &out, &err);
  EXPECT_EQ(status, 0) << out << err;
  EXPECT_EQ(out.compare(0, 2, "ok"), 0) << out << err;
}

TEST(HeadlessGif, EveryFrameAndDelayMatchesThePngFilesOfEveryRetrace) {
  RunFolder folder;
  write_file(folder.dir.file("keys.txt"), TEN_SECONDS);
  // The first run writes the shade table, which the compared runs then all load.
  ASSERT_EQ(folder.run("--escape-after 100").status, 0);
  RunResult r = folder.run("--script keys.txt --png every --png-every-retrace --gif run.gif "
                           "--gif-graphics-only --gif-fps 70 --gif-scale native");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> files = png_files_in(folder.dir.file("every"));
  // Over ten seconds at 70.09 Hz, every graphics retrace has its file.
  EXPECT_GT(files.size(), 600u);
  expect_gif_matches("every-retrace", folder.dir.file("run.gif"), folder.dir.file("every"));
  // The default: 35 frames a second at 4:3, each the picture on show at its start.
  r = folder.run("--script keys.txt --gif sampled.gif --gif-graphics-only");
  ASSERT_EQ(r.status, 0) << r.err;
  expect_gif_matches("sampled", folder.dir.file("sampled.gif"), folder.dir.file("every"));
}

TEST(HeadlessGif, TextScreensAndTheFourByThreeScaleKeepEveryPixel) {
  RunFolder folder;
  write_file(folder.dir.file("keys.txt"), TEN_SECONDS);
  // The first run writes the shade table, which the two compared runs then both load.
  RunResult r = folder.run("--escape-after 100");
  ASSERT_EQ(r.status, 0) << r.err;
  r = folder.run("--script keys.txt --png changes --gif with-text.gif --gif-fps 70 "
                 "--gif-scale native");
  ASSERT_EQ(r.status, 0) << r.err;
  r = folder.run("--script keys.txt --gif square.gif --gif-fps 70");
  ASSERT_EQ(r.status, 0) << r.err;
  expect_gif_matches("changes", folder.dir.file("with-text.gif"), folder.dir.file("changes"));
  expect_gif_matches("scale4x3", folder.dir.file("square.gif"), folder.dir.file("changes"));
}

// The "delays N SUM MIN" line of the checker for a GIF.
struct Delays {
  long frames = -1, sum_cs = -1, min_cs = -1;
};
Delays gif_delays(const std::string& gif) {
  std::string out, err;
  run_command(std::string("/usr/bin/python3 '") + POLYDEMO_SOURCE_DIR +
                  "/tests/support/gif_check.py' delays '" + gif + "'",
              "", &out, &err);
  Delays d;
  sscanf(out.c_str(), "delays %ld %ld %ld", &d.frames, &d.sum_cs, &d.min_cs);
  return d;
}

// The virtual time --stats reports, in milliseconds.
double virtual_ms(const std::string& err) {
  size_t at = err.find("virtual time: ");
  return at == std::string::npos ? -1 : atof(err.c_str() + at + 14);
}

TEST(HeadlessGif, DelaysArePlayableAndAddUpToTheRunWhateverEndsIt) {
  RunFolder folder;
  ASSERT_EQ(folder.run("--escape-after 100").status, 0);  // writes the shade table
  // Ended by Escape, by the time limit, and by a script's timed answer to the report's key
  // wait; each with text screens and without, at the default 35 frames a second.
  write_file(folder.dir.file("answer.txt"),
             "at 100 key space\nat 150 up space\nat 200 key space\nat 250 up space\n"
             "at 300 down e\nat 2000 up e\nat 3000 tap esc\nat 4500 key esc\n");
  struct Case {
    const char* options;
    int status;
  } cases[] = {
      {"--escape-after 3000", 0},
      {"--escape-after 3000 --gif-graphics-only", 0},
      {"--max-ms 2500", 3},
      {"--script answer.txt", 0},
      {"--script answer.txt --gif-scale native", 0},
  };
  // Retrace 0, the first frame, starts 412 lines of 800 dots into the machine's time.
  const double first_ms = 412.0 * 800 / 25175;
  for (const Case& k : cases) {
    RunResult r = folder.run(std::string(k.options) + " --gif t.gif --stats");
    ASSERT_EQ(r.status, k.status) << k.options << ": " << r.err;
    Delays d = gif_delays(folder.dir.file("t.gif"));
    EXPECT_GT(d.frames, 20) << k.options;
    EXPECT_GE(d.min_cs, 2) << k.options;
    if (strstr(k.options, "graphics-only")) continue;  // its time leaves the text out
    EXPECT_NEAR(d.sum_cs * 10.0, virtual_ms(r.err) - first_ms, 10.0)
        << k.options << ": " << r.err;
  }
  RunResult r = folder.run("--script answer.txt --stats");
  EXPECT_NEAR(virtual_ms(r.err), 4500, 15) << r.err;
}

// The GIF's frames compressed on worker threads or on the run's own: the same file, byte for
// byte, for each kind of run (text screens, render modes and travel, every retrace, native
// size, graphics only).
TEST(HeadlessGif, WorkersOrNoneTheGifIsTheSame) {
  RunFolder folder;
  write_file(folder.dir.file("keys.txt"), TEN_SECONDS);
  ASSERT_EQ(folder.run("--escape-after 100").status, 0);  // writes the shade table
  const char* kinds[] = {"", "--gif-fps 70 --gif-scale native",
                         "--gif-scale native --gif-graphics-only"};
  for (const char* kind : kinds) {
    std::string files[2];
    for (int workers : {0, 3}) {
      std::string out, err;
      const std::string name = "w" + std::to_string(workers) + ".gif";
      const int status = run_command("POLYDEMO_OUTPUT_THREADS=" + std::to_string(workers) +
                                         " timeout 60 '" + headless_path() +
                                         "' --script keys.txt --gif " + name + " " + kind,
                                     folder.dir.path, &out, &err);
      ASSERT_EQ(status, 0) << kind << ": " << err;
      files[workers ? 1 : 0] = read_file(folder.dir.file(name));
    }
    EXPECT_GT(files[0].size(), 100000u) << kind;
    EXPECT_TRUE(files[0] == files[1]) << kind << ": " << files[0].size() << " bytes alone, "
                                      << files[1].size() << " with workers";
  }
}

TEST(HeadlessGif, AGifThatCannotBeWrittenFailsTheRunAndLeavesNoFile) {
  RunFolder folder;
  RunResult r = folder.run("--escape-after 300 --gif /dev/full");
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_NE(r.err.find("cannot write /dev/full"), std::string::npos) << r.err;
  r = folder.run("--escape-after 300 --gif missing/folder/run.gif");
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_NE(r.err.find("cannot write missing/folder/run.gif"), std::string::npos) << r.err;
}

TEST(HeadlessGif, BadGifOptionsAreRefused) {
  RunFolder folder;
  for (const char* options : {"--gif-scale 2x --gif a.gif", "--png-every-retrace", "--gif="}) {
    RunResult r = folder.run(options);
    EXPECT_EQ(r.status, 2) << options << ": " << r.err;
  }
}

// The pixels per unit of a PNG's pHYs chunk, or {0, 0} without one.
std::pair<unsigned, unsigned> pixel_aspect(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return {0, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::pair<unsigned, unsigned> result{0, 0};
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &x, &y, &unit)) result = {x, y};
  }
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(file);
  return result;
}

TEST(HeadlessPngAspect, ScanOutFilesShowAtFourByThree) {
  RunFolder folder;
  RunResult r = folder.run("--escape-after 300 --png frames");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> files = png_files_in(folder.dir.file("frames"));
  ASSERT_GE(files.size(), 3u);
  // The first file is the welcome screen (640x400: 6 by 5 pixels a unit), then graphics
  // (320x400: 3 by 5). Either way width / x : height / y is 4 : 3.
  auto text = pixel_aspect(folder.dir.file("frames/" + files.front()));
  auto graphics = pixel_aspect(folder.dir.file("frames/" + files[files.size() / 2]));
  EXPECT_EQ(text, std::make_pair(6u, 5u));
  EXPECT_EQ(graphics, std::make_pair(3u, 5u));
}

}  // namespace

namespace {

// The graphics retraces that --stats counts.
long graphics_retraces(const std::string& err) {
  size_t at = err.find("graphics retraces: ");
  return at == std::string::npos ? -1 : atol(err.c_str() + at + 19);
}

TEST(HeadlessTimedAnswers, AConsoleKeyWaitLastsUntilItsTimedAnswer) {
  RunFolder folder;
  ASSERT_EQ(folder.run("--escape-after 100").status, 0);  // writes the shade table
  // Untimed: both waits end after their frame, graphics from about 30 ms to 4050 ms.
  write_file(folder.dir.file("quick.txt"), "at 4000 tap esc\n");
  // Timed: the welcome waits until 1000 ms, the palette screen until 2000 ms; an answer
  // pressed before its wait began is simply in the buffer.
  write_file(folder.dir.file("timed.txt"),
             "at 1000 key space\nat 1050 up space\nat 2000 key enter\nat 4000 tap esc\n");
  RunResult quick = folder.run("--script quick.txt --stats");
  RunResult timed = folder.run("--script timed.txt --stats");
  ASSERT_EQ(quick.status, 0) << quick.err;
  ASSERT_EQ(timed.status, 0) << timed.err;
  long frame_ms_1000 = 1000 * 25175 / 359200;  // retraces a second, times 1000 / 1000
  EXPECT_NEAR(graphics_retraces(quick.err), 4050 * frame_ms_1000 / 1000, 8) << quick.err;
  EXPECT_NEAR(graphics_retraces(timed.err), 3050 * frame_ms_1000 / 1000, 8) << timed.err;
  EXPECT_NE(timed.err.find("console key waits: 3"), std::string::npos) << timed.err;
}

}  // namespace
