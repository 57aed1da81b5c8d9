// Tests of the headless host's --video, read back with what players use (Debian's ffprobe and
// ffmpeg): frame count, duration and aspect of the .mp4, and the lossless .mkv decoded frame
// for frame against the PNG files of every retrace of the same run.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "test_support.h"

namespace {

const char FOUR_SECONDS[] =
    "at 300 down e\nat 1500 tap 5\nat 2000 down up\nat 2600 up up\nat 3000 up e\n"
    "at 4000 tap esc\n";

struct Probe {
  char codec[32] = "", pix_fmt[32] = "", sar[16] = "", dar[16] = "";
  int width = 0, height = 0;
  long frames = -1;
  double seconds = -1;
};

Probe probe(const std::string& video) {
  std::string out, err;
  run_command(std::string("/usr/bin/python3 '") + POLYDEMO_SOURCE_DIR +
                  "/tests/support/video_check.py' probe '" + video + "'",
              "", &out, &err);
  Probe p;
  sscanf(out.c_str(), "probe %31s %31s %d %d %15s %15s %ld %lf", p.codec, p.pix_fmt, &p.width,
         &p.height, p.sar, p.dar, &p.frames, &p.seconds);
  return p;
}

long graphics_retraces(const std::string& err) {
  size_t at = err.find("graphics retraces: ");
  return at == std::string::npos ? -1 : atol(err.c_str() + at + 19);
}

const double RETRACE_S = 359200.0 / 25175000;

TEST(HeadlessVideo, Mp4IsBrowserH264WithOneFrameARetraceAtFourByThree) {
  RunFolder folder;
  write_file(folder.dir.file("keys.txt"), FOUR_SECONDS);
  for (const char* scale : {"", " --video-scale 2"}) {
    RunResult r = folder.run(std::string("--script keys.txt --stats --video run.mp4") + scale);
    ASSERT_EQ(r.status, 0) << r.err;
    Probe p = probe(folder.dir.file("run.mp4"));
    int n = *scale ? 2 : 1;
    EXPECT_STREQ(p.codec, "h264") << scale;
    EXPECT_STREQ(p.pix_fmt, "yuv420p") << scale;
    EXPECT_EQ(p.width, 320 * n);
    EXPECT_EQ(p.height, 400 * n);
    EXPECT_STREQ(p.sar, "5:3");
    EXPECT_STREQ(p.dar, "4:3");
    long retraces = graphics_retraces(r.err);
    EXPECT_GT(retraces, 250);
    EXPECT_EQ(p.frames, retraces) << r.err;
    EXPECT_NEAR(p.seconds, retraces * RETRACE_S, RETRACE_S) << scale;
  }
  // The index is at the front (faststart), so a browser plays it while it loads.
  std::string head = read_file(folder.dir.file("run.mp4")).substr(0, 64);
  size_t moov = head.find("moov"), mdat = head.find("mdat");
  EXPECT_NE(moov, std::string::npos) << "no moov box right after ftyp";
  EXPECT_EQ(mdat, std::string::npos);
}

TEST(HeadlessVideo, MkvIsLosslessFrameForFrameTheRetracesPngFiles) {
  RunFolder folder;
  write_file(folder.dir.file("keys.txt"), FOUR_SECONDS);
  ASSERT_EQ(folder.run("--escape-after 100").status, 0);  // writes the shade table
  RunResult r = folder.run("--script keys.txt --png every --png-every-retrace");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* scale : {"1", "2"}) {
    r = folder.run(std::string("--script keys.txt --video run.mkv --video-scale ") + scale);
    ASSERT_EQ(r.status, 0) << r.err;
    Probe p = probe(folder.dir.file("run.mkv"));
    EXPECT_STREQ(p.dar, "4:3");
    std::string out, err;
    int status = run_command(std::string("/usr/bin/python3 '") + POLYDEMO_SOURCE_DIR +
                                 "/tests/support/video_check.py' frames '" +
                                 folder.dir.file("run.mkv") + "' '" + folder.dir.file("every") +
                                 "'",
                             "", &out, &err);
    EXPECT_EQ(status, 0) << scale << ": " << out << err;
  }
}

TEST(HeadlessVideo, ANameOfNoFormatIsRefusedAndAFailedVideoLeavesNothing) {
  RunFolder folder;
  RunResult r = folder.run("--escape-after 300 --video run.avi");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find(".mp4"), std::string::npos) << r.err;
  EXPECT_FALSE(file_exists(folder.dir.file("run.avi")));
  r = folder.run("--escape-after 300 --video missing/run.mp4");
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_NE(r.err.find("cannot write missing/run.mp4"), std::string::npos) << r.err;
  // A run that never leaves text mode (here: its objects cannot be found) has no picture for
  // the video: nothing is written under the name, not a container no player shows, and the
  // run says so.
  {
    RunFolder no_objects;
    remove(no_objects.dir.file("cube.plg").c_str());
    remove(no_objects.dir.file("flame.plg").c_str());
    r = no_objects.run("--video run.mp4");
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("cannot write run.mp4: no graphics-mode picture"), std::string::npos)
        << r.err;
    EXPECT_FALSE(file_exists(no_objects.dir.file("run.mp4")));
  }
  for (const char* bad : {"--video-scale 0", "--video-scale 9", "--video x.mp4 --video-scale 2x"})
    EXPECT_EQ(folder.run(bad).status, 2) << bad;
  // Nothing but the assets (no temporary file either).
  std::string out, err;
  run_command("ls -A", folder.dir.path, &out, &err);
  EXPECT_EQ(out, "cube.plg\nflame.plg\nshuttile.pcx\n");
}

// The encoder is a module loaded only for a video: a run without one never loads FFmpeg (the
// dynamic loader's own list of what it opens says so), one with a video does. A program
// without its module beside it refuses a video with the reason and exit 2, writes nothing,
// and runs without a video as before.
TEST(HeadlessVideo, FfmpegIsLoadedOnlyForAVideoAndAMissingEncoderModuleIsNamed) {
  RunFolder folder;
  auto loads_ffmpeg = [&](const std::string& options) {
    std::string out, err;
    run_command("LD_DEBUG=files '" + headless_path() + "' " + options, folder.dir.path, &out,
                &err);
    return err.find("libavcodec") != std::string::npos;
  };
  EXPECT_FALSE(loads_ffmpeg("--escape-after 300"));
  EXPECT_FALSE(loads_ffmpeg("--escape-after 300 --gif run.gif --png shot.png"));
  EXPECT_TRUE(loads_ffmpeg("--escape-after 300 --video run.mp4"));

  TempDir alone;
  std::string out, err;
  ASSERT_EQ(run_command("cp '" + headless_path() + "' '" + alone.path + "/'", "", &out, &err), 0);
  const std::string copy = alone.file("polydemo-headless");
  int status = run_command("'" + copy + "' --escape-after 300 --video refused.mp4",
                           folder.dir.path, &out, &err);
  EXPECT_EQ(status, 2) << err;
  EXPECT_NE(err.find("cannot write refused.mp4: the video encoder " + alone.path +
                     "/../lib/polydemo/polydemo-video.so cannot be loaded"),
            std::string::npos)
      << err;
  EXPECT_FALSE(file_exists(folder.dir.file("refused.mp4")));
  EXPECT_EQ(run_command("'" + copy + "' --escape-after 300", folder.dir.path, &out, &err), 0)
      << err;
}

}  // namespace
