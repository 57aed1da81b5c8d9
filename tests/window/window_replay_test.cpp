// A session in the real window (under Xvfb, real key events from xdotool) recorded with
// --record-keys and replayed by the headless host: the same final state, the same console
// output but for the seconds line, and the window's last raw screenshot among the headless
// host's pictures of the graphics retraces.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "test_support.h"
#include "x_harness.h"

namespace {

void pause_s(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The console text without the lines that depend on the wall clock: the report's seconds (and
// so its rate).
std::string without_clock_lines(const std::string& text) {
  std::string kept;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(at, end - at);
    if (line.find("seconds have elapsed") == std::string::npos &&
        line.find("frames per second") == std::string::npos)
      kept += line;
    at = end;
  }
  return kept;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(WindowReplay, ARecordedSessionReplaysHeadlessToTheSameStateAndPictures) {
  ASSERT_EQ(0, system("command -v xdotool >/dev/null")) << "xdotool is missing";
  TempDir dir;
  copy_assets(dir.path);
  XServer x;
  std::string error;
  ASSERT_TRUE(x_start(&x, 1920, 1200, dir.file("xvfb.log"), &error)) << error;
  RunningProgram program;
  ASSERT_TRUE(program_start(&program, POLYDEMO_WINDOW_BINARY, dir.path, x.display, &error,
                            {"--record-keys", "keys.txt", "--dump-state", "window-state.txt"}))
      << error;
  auto out = [&] { return program_stdout(&program); };
  auto err = [&] { return program_stderr(&program); };  // the window's own lines
  Window window = x_find_window(x.connection, "polydemo", 15);
  ASSERT_NE(0u, window) << program_stderr(&program);
  x_focus(x.connection, window);
  auto xdo = [&](const std::string& args) { ASSERT_TRUE(xdotool(x.display, args)) << args; };

  ASSERT_TRUE(wait_until(15, [&] { return out().find("Press any key") != std::string::npos; }));
  pause_s(0.3);
  xdo("key space");
  // The palette screen: a screenshot of graphics mode says the program waits there.
  auto raw_width = [&] {
    size_t before = count_of(err(), "Screenshot");
    if (!xdotool(x.display, "key F12")) return 0;
    wait_until(5, [&] { return count_of(err(), "Screenshot") > before; });
    std::string text = err();
    int w = 0, h = 0;
    size_t at = text.rfind(") and ");
    if (at == std::string::npos) return 0;
    size_t open = text.find('(', at + 6);
    if (open == std::string::npos || sscanf(text.c_str() + open, "(%dx%d)", &w, &h) != 2) return 0;
    return w;
  };
  ASSERT_TRUE(wait_until(60, [&] { return raw_width() == 320; })) << out();
  pause_s(0.2);
  xdo("key space");
  pause_s(0.5);

  // Holds of different lengths: across many frames, shorter than a frame, a few frames, a
  // render mode, travel, and two keys overlapping.
  xdo("keydown w");
  pause_s(0.8);
  xdo("keyup w");
  xdo("keydown e keyup e");
  pause_s(0.2);
  xdo("key 4");
  pause_s(0.3);
  xdo("keydown f");
  pause_s(0.04);
  xdo("keyup f");
  xdo("keydown Up");
  pause_s(0.4);
  xdo("keydown s");
  pause_s(0.25);
  xdo("keyup Up");
  pause_s(0.1);
  xdo("keyup s");
  xdo("keydown d keyup d keydown r");
  pause_s(0.6);
  xdo("keyup r");
  pause_s(0.3);

  // The last picture: nothing moves any more but the flame's flicker.
  size_t before = count_of(err(), "Screenshot saved");
  xdo("key F12");
  ASSERT_TRUE(wait_until(5, [&] { return count_of(err(), "Screenshot saved") > before; }));
  std::string text = err();
  char picture[1024], raw[1024];
  int w1, h1, w2, h2;
  ASSERT_EQ(6, sscanf(text.c_str() + text.rfind("Screenshot saved"),
                      "Screenshot saved: %1023s (%dx%d) and %1023s (%dx%d)", picture, &w1, &h1,
                      raw, &w2, &h2));
  Image last = png_read(raw);
  ASSERT_EQ(320, last.w);

  // Held as a person holds it: the frame loop looks at Escape once a frame, and a tap that
  // goes down and up between two looks (as xdotool's can on a busy machine) is not seen.
  // A sanitizer build's frames are slow: hold it for several.
  xdo("keydown Escape");
  pause_s(0.4);
  xdo("keyup Escape");
  ASSERT_TRUE(wait_until(15, [&] { return out().find("frames per second") != std::string::npos; }));
  pause_s(0.2);
  xdo("key space");
  int status = -1;
  ASSERT_TRUE(program_wait_exit(&program, 15, &status)) << out();
  EXPECT_EQ(0, status) << program_stderr(&program);

  std::string keys = read_file(dir.file("keys.txt"));
  EXPECT_NE(keys.find("shade-table file 256x64.bal: absent"), std::string::npos) << keys;
  EXPECT_GE(count_of(keys, " key "), 3u) << keys;  // the three console key waits

  // The replay, in a folder as the window's was at its start (no shade-table file).
  RunFolder replay;
  write_file(replay.dir.file("keys.txt"), keys);
  RunResult r = replay.run("--script keys.txt --dump-state state.txt --png every "
                           "--png-every-retrace");
  ASSERT_EQ(0, r.status) << r.err;
  std::string window_state = read_file(dir.file("window-state.txt"));
  ASSERT_FALSE(window_state.empty());
  EXPECT_EQ(window_state, read_file(replay.dir.file("state.txt"))) << keys;
  EXPECT_EQ(without_clock_lines(out()), without_clock_lines(r.out));

  // The window's last raw screenshot is one of the replay's graphics retraces, near its end.
  std::vector<std::string> files = png_files_in(replay.dir.file("every"));
  ASSERT_GT(files.size(), 100u);
  bool found = false;
  for (size_t i = files.size(); i-- > files.size() - 200 && !found;)
    found = png_read(replay.dir.file("every/" + files[i])).rgba == last.rgba;
  EXPECT_TRUE(found) << "the window's last screenshot is none of the replay's last pictures\n"
                     << keys;
}

}  // namespace

namespace {

TEST(WindowGif, F7StartsAndStopsARecordingThatDecodes) {
  TempDir dir;
  copy_assets(dir.path);
  XServer x;
  std::string error;
  ASSERT_TRUE(x_start(&x, 1920, 1200, dir.file("xvfb.log"), &error)) << error;
  RunningProgram program;
  ASSERT_TRUE(program_start(&program, POLYDEMO_WINDOW_BINARY, dir.path, x.display, &error))
      << error;
  Window window = x_find_window(x.connection, "polydemo", 15);
  ASSERT_NE(0u, window) << program_stderr(&program);
  x_focus(x.connection, window);
  ASSERT_TRUE(wait_until(15, [&] {
    return program_stdout(&program).find("Press any key") != std::string::npos;
  }));
  ASSERT_TRUE(xdotool(x.display, "key F7"));
  pause_s(0.7);
  ASSERT_TRUE(xdotool(x.display, "key F7"));
  ASSERT_TRUE(wait_until(5, [&] {
    return program_stderr(&program).find("recording saved: ") != std::string::npos;
  })) << program_stderr(&program);
  // Into the per-user captures folder, made on first use.
  std::string gif = std::string(getenv("XDG_DATA_HOME")) + "/polydemo/captures/polydemo-0001.gif";
  EXPECT_NE(program_stderr(&program).find(gif), std::string::npos) << program_stderr(&program);
  // Python's imaging library reads it: the welcome screen at 4:3 (640x480 square pixels),
  // lasting about as long as recorded.
  std::string out, err;
  int status = run_command(
      "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + gif +
          "'); t = 0\nfor k in range(im.n_frames):\n im.seek(k); t += im.info['duration']\n"
          "print(im.size, im.n_frames, t)\"",
      "", &out, &err);
  ASSERT_EQ(0, status) << err;
  int w = 0, h = 0, frames = 0, ms = 0;
  ASSERT_EQ(4, sscanf(out.c_str(), "(%d, %d) %d %d", &w, &h, &frames, &ms)) << out;
  EXPECT_EQ(640, w);
  EXPECT_EQ(480, h);
  EXPECT_GE(frames, 1);
  EXPECT_GT(ms, 300) << out;
  EXPECT_LT(ms, 5000) << out;
  ASSERT_TRUE(xdotool(x.display, "key Escape"));  // leaves the welcome screen; the rest is killed
}

TEST(WindowVideo, F8RecordsAVideoThatPlayersReadAtFourByThree) {
  TempDir dir;
  copy_assets(dir.path);
  XServer x;
  std::string error;
  ASSERT_TRUE(x_start(&x, 1920, 1200, dir.file("xvfb.log"), &error)) << error;
  RunningProgram program;
  ASSERT_TRUE(program_start(&program, POLYDEMO_WINDOW_BINARY, dir.path, x.display, &error,
                            {"--video-scale", "2"}))
      << error;
  Window window = x_find_window(x.connection, "polydemo", 15);
  ASSERT_NE(0u, window) << program_stderr(&program);
  x_focus(x.connection, window);
  ASSERT_TRUE(wait_until(15, [&] {
    return program_stdout(&program).find("Press any key") != std::string::npos;
  }));
  // Past the welcome and the palette screens into graphics mode: the video holds those
  // retraces only.
  ASSERT_TRUE(xdotool(x.display, "key space"));
  pause_s(0.3);
  ASSERT_TRUE(xdotool(x.display, "key space"));
  pause_s(0.3);
  ASSERT_TRUE(xdotool(x.display, "key F8"));
  ASSERT_TRUE(xdotool(x.display, "keydown e"));
  pause_s(1.0);
  ASSERT_TRUE(xdotool(x.display, "keyup e"));
  ASSERT_TRUE(xdotool(x.display, "key F8"));
  ASSERT_TRUE(wait_until(10, [&] {
    return program_stderr(&program).find("video recording saved: ") != std::string::npos;
  })) << program_stderr(&program);
  std::string video =
      std::string(getenv("XDG_DATA_HOME")) + "/polydemo/captures/polydemo-0001.mp4";
  std::string out, err;
  int status = run_command("ffprobe -v error -count_frames -show_entries "
                           "stream=width,height,display_aspect_ratio,nb_read_frames -of csv=p=0 '" +
                               video + "'",
                           "", &out, &err);
  ASSERT_EQ(0, status) << err;
  int w = 0, h = 0, a = 0, b = 0, frames = 0;
  ASSERT_EQ(5, sscanf(out.c_str(), "%d,%d,%d:%d,%d", &w, &h, &a, &b, &frames)) << out;
  EXPECT_EQ(640, w);
  EXPECT_EQ(800, h);
  EXPECT_EQ(4, a);
  EXPECT_EQ(3, b);
  // About a second of retraces at 70.09 a second (the keys take their time).
  EXPECT_GT(frames, 50) << out;
  EXPECT_LT(frames, 400) << out;
  ASSERT_TRUE(xdotool(x.display, "key Escape"));
}

TEST(WindowOutputs, AFileThatCannotBeWrittenMakesTheExitStatusFour) {
  TempDir dir;
  copy_assets(dir.path);
  XServer x;
  std::string error;
  ASSERT_TRUE(x_start(&x, 1920, 1200, dir.file("xvfb.log"), &error)) << error;
  RunningProgram program;
  ASSERT_TRUE(program_start(&program, POLYDEMO_WINDOW_BINARY, dir.path, x.display, &error,
                            {"--dump-state", "missing/state.txt"}))
      << error;
  Window window = x_find_window(x.connection, "polydemo", 15);
  ASSERT_NE(0u, window) << program_stderr(&program);
  x_focus(x.connection, window);
  ASSERT_TRUE(wait_until(15, [&] {
    return program_stdout(&program).find("Press any key") != std::string::npos;
  }));
  x_send_close_request(x.connection, window);
  int status = -1;
  ASSERT_TRUE(program_wait_exit(&program, 15, &status)) << program_stderr(&program);
  EXPECT_EQ(4, status) << program_stderr(&program);
  EXPECT_NE(program_stderr(&program).find("missing/state.txt"), std::string::npos);
}

}  // namespace
