// The window program's settings and display as a user meets them: the settings file and
// --print-config (no display needed), the first window's size, fullscreen on an X server
// without a window manager (F11 and --fullscreen), --filter nearest, --integer-scale, a
// --shot-dir that does not exist yet, and the notice a screenshot puts on the picture. Each
// run is the real polydemo binary in a private Xvfb with real key events.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "x_harness.h"

namespace {

const double NOTICE_GONE_S = 2.4;  // a notice shows for two seconds

void pause_s(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::string settings_file() {
  return std::string(getenv("XDG_CONFIG_HOME")) + "/polydemo/polydemo.conf";
}

void write_settings(const std::string& text) {
  std::string out, err;
  ASSERT_EQ(0, run_command("mkdir -p \"$XDG_CONFIG_HOME/polydemo\"", "", &out, &err)) << err;
  write_file(settings_file(), text);
}

struct Result {
  int status;
  std::string out, err;
};

// The window program with no display at all, in folder.
Result run_without_display(const std::string& arguments, const std::string& folder) {
  Result r;
  r.status = run_command(std::string("env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 ") +
                             POLYDEMO_WINDOW_BINARY + " " + arguments,
                         folder, &r.out, &r.err);
  return r;
}

TEST(WindowSettings, TheFileHoldsTheSettingsAndTheCommandLineWins) {
  TempDir dir;
  write_settings(
      "# my settings\n"
      "scale = 3\n"
      "fullscreen = yes\n"
      "\n"
      "[polydemo]\n"
      "filter = nearest\n"
      "gif-frames-per-hour = 7\n"
      "video-format = mkv\n");
  Result r = run_without_display("--print-config --scale=2", dir.path);
  EXPECT_EQ(0, r.status);
  const std::string file = settings_file();
  EXPECT_EQ("# polydemo: the settings in force, in the form of the settings file\n# " + file +
                "\n"
                "\n# from the command line\nscale = 2\n"
                "\n# from " + file + ", line 3\nfullscreen = true\n"
                "\n# from " + file + ", line 6\nfilter = nearest\n"
                "\n# the default\ninteger-scale = false\n"
                "\n# the default\nshot-dir = " + getenv("XDG_DATA_HOME") +
                "/polydemo/captures\n"
                "\n# the default\ngif-fps = 35\n"
                "\n# the default\ngif-scale = 4x3\n"
                "\n# the default\ngif-graphics-only = false\n"
                "\n# from " + file + ", line 8\nvideo-format = mkv\n"
                "\n# the default\nvideo-scale = 1\n",
            r.out);
  // A key this program does not know is a warning: a newer file still works.
  EXPECT_EQ("polydemo: " + file + ":7: unknown setting 'gif-frames-per-hour' (ignored)\n", r.err);

  // What --print-config writes is a settings file that gives the same settings.
  write_settings(r.out);
  Result again = run_without_display("--print-config", dir.path);
  EXPECT_EQ(0, again.status) << again.err;
  EXPECT_EQ("", again.err);
  EXPECT_NE(again.out.find("\nscale = 2\n"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("\nfilter = nearest\n"), std::string::npos) << again.out;

  // A bad line: the file, the line and why, and status 2 before any window.
  struct Case {
    std::string text;
    std::string err;
  };
  const Case bad[] = {
      {"scale = 2\nshot-dir = /" + std::string(300, 'x') + "\n",
       file + ":2: longer than 190 characters"},
      {std::string("scale = 2\n\nfilter = sharp\0\n", 27), file + ":3: a NUL byte (not a text file)"},
      {"scale = 2\nscale 3\n", file + ":2: not a 'key = value' line or a [section]"},
      {"filter = blurry\n", file + ":1: option --filter takes sharp or nearest, not 'blurry'"},
      {"\n\nscale = 99\n",
       file + ":3: option --scale needs a whole number from 1 to 16 or auto, not '99'"},
      {"fullscreen = maybe\n", file + ":1: fullscreen takes true or false, not 'maybe'"},
      {"shot-dir =\n", file + ":1: option --shot-dir needs a non-empty argument"},
  };
  for (const Case& c : bad) {
    write_settings(c.text);
    Result b = run_without_display("", dir.path);
    EXPECT_EQ(2, b.status) << c.text;
    EXPECT_EQ("polydemo: " + c.err + "\n", b.err) << c.text;
    EXPECT_EQ("", b.out);
  }
  // --help needs no settings file, good or bad, and shows the folders in force.
  Result help = run_without_display("--help", dir.path);
  EXPECT_EQ(0, help.status);
  EXPECT_NE(help.out.find("\nFolders in force:\n"), std::string::npos) << help.out;
  // (Under HOME, named from ~; the tests' XDG_DATA_HOME is HOME/data.)
  EXPECT_NE(help.out.find("  captures      ~/data/polydemo/captures\n"), std::string::npos)
      << help.out;
  remove(file.c_str());
}

TEST(WindowSettings, ObjectFilesThatCannotBeReadAreRefusedBeforeAnyWindow) {
  TempDir dir;
  Result r = run_without_display("--cube missing.plg", dir.path);
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("polydemo: cannot read missing.plg (--cube): No such file or directory\n", r.err);
}

// One run of the window program on a desktop of a given size, with the assets in its folder.
class WindowDisplay : public ::testing::Test {
 protected:
  TempDir dir;
  XServer x;
  RunningProgram program;
  Window window = 0;

  void start(int screen_w, int screen_h, const std::vector<std::string>& arguments) {
    copy_assets(dir.path);
    std::string error;
    ASSERT_TRUE(x_start(&x, screen_w, screen_h, dir.file("xvfb.log"), &error)) << error;
    ASSERT_TRUE(program_start(&program, POLYDEMO_WINDOW_BINARY, dir.path, x.display, &error,
                              arguments))
        << error;
    window = x_find_window(x.connection, "polydemo", 15);
    ASSERT_NE(0u, window) << "no window\nstderr: " << program_stderr(&program);
    x_focus(x.connection, window);
    ASSERT_TRUE(wait_until(15, [&] {
      return program_stdout(&program).find("Press any key") != std::string::npos;
    }));
    x_focus(x.connection, window);
    pause_s(0.3);  // the focus has settled: keys reach the window
  }

  void TearDown() override {
    std::string errors = program_stderr(&program);
    EXPECT_TRUE(errors.find("Sanitizer") == std::string::npos &&
                errors.find("runtime error") == std::string::npos)
        << errors;
  }

  std::string size() {
    int w = 0, h = 0;
    x_window_size(x.connection, window, &w, &h);
    return std::to_string(w) + "x" + std::to_string(h);
  }

  bool size_becomes(const std::string& wanted) {
    return wait_until(5, [&] { return size() == wanted; });
  }

  // F12, and the 4:3 picture it wrote (empty when none came).
  Image f12(std::string* path = nullptr) {
    size_t before = count("Screenshot saved: ");
    if (!xdotool(x.display, "key F12")) return Image();
    if (!wait_until(5, [&] { return count("Screenshot saved: ") > before; })) return Image();
    std::string text = program_stderr(&program);
    char picture[1024];
    if (sscanf(text.c_str() + text.rfind("Screenshot saved: "), "Screenshot saved: %1023s",
               picture) != 1)
      return Image();
    if (path) *path = picture;
    return png_read(picture);
  }

  size_t count(const std::string& part) {
    std::string text = program_stderr(&program);
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

std::set<uint32_t> colours_of(const Image& img) {
  std::set<uint32_t> colours;
  for (size_t i = 0; i + 3 < img.rgba.size(); i += 4)
    colours.insert((uint32_t)img.rgba[i] << 16 | (uint32_t)img.rgba[i + 1] << 8 | img.rgba[i + 2]);
  return colours;
}

// The smallest rectangle holding every pixel that is not black: x0, y0, x1, y1 (exclusive).
std::vector<int> lit_box(const Image& img) {
  std::vector<int> box = {img.w, img.h, 0, 0};
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      const uint8_t* p = img.at(x, y);
      if (p[0] + p[1] + p[2] == 0) continue;
      box[0] = std::min(box[0], x);
      box[1] = std::min(box[1], y);
      box[2] = std::max(box[2], x + 1);
      box[3] = std::max(box[3], y + 1);
    }
  return box;
}

TEST_F(WindowDisplay, FullscreenWithoutAWindowManagerCoversTheDesktopAndComesBack) {
  start(1280, 1024, {});
  EXPECT_EQ("1280x960", size()) << "the largest whole multiple that fits 1280x1024";
  Image shot = f12();
  ASSERT_EQ(1280, shot.w) << program_stderr(&program);
  pause_s(NOTICE_GONE_S);
  // Bare X: F11 gives a window the size of the desktop, with the whole picture in the middle.
  ASSERT_TRUE(xdotool(x.display, "key F11"));
  EXPECT_TRUE(size_becomes("1280x1024")) << size();
  pause_s(0.5);
  Image seen = x_capture(x.connection, window);
  ASSERT_EQ(1024, seen.h);
  EXPECT_LT(mean_difference(crop(seen, 0, 32, 1280, 960), shot), 4.0)
      << "the picture is not the whole frame, centred";
  EXPECT_EQ(std::vector<int>(4, 0), std::vector<int>({lit_box(crop(seen, 0, 0, 1280, 32))[2],
                                                       lit_box(crop(seen, 0, 992, 1280, 32))[2], 0, 0}))
      << "the bars above and below are not black";
  // F11 again: the window as it was, the whole picture in it.
  x_focus(x.connection, window);
  ASSERT_TRUE(xdotool(x.display, "key F11"));
  EXPECT_TRUE(size_becomes("1280x960")) << size();
  pause_s(0.5);
  EXPECT_LT(mean_difference(x_capture(x.connection, window), shot), 4.0);
}

TEST_F(WindowDisplay, FullscreenAtTheStartCoversTheDesktop) {
  start(1280, 1024, {"--fullscreen"});
  EXPECT_TRUE(size_becomes("1280x1024")) << size();
}

TEST_F(WindowDisplay, TheSettingsFileSetsTheFirstWindowsScale) {
  write_settings("scale = 2\n");
  start(1920, 1200, {});
  EXPECT_EQ("640x480", size());
  remove(settings_file().c_str());
}

TEST_F(WindowDisplay, NearestShowsOnlyTheFramesColoursWhereSharpBlends) {
  // Text mode at 1280x960: 400 rows into 960 is no whole multiple, so the sharp filter blends
  // the rows it straddles; nearest never makes a colour the frame does not have.
  start(1920, 1200, {"--scale", "4", "--filter", "nearest"});
  std::string raw;
  ASSERT_EQ(1280, f12(&raw).w);
  pause_s(NOTICE_GONE_S);
  Image frame = png_read(raw.substr(0, raw.size() - 4) + "-raw.png");
  ASSERT_EQ(640, frame.w);
  std::set<uint32_t> allowed = colours_of(frame);
  size_t foreign = 0;
  for (uint32_t c : colours_of(x_capture(x.connection, window))) foreign += !allowed.count(c);
  EXPECT_EQ(0u, foreign) << "colours the frame does not have";
}

TEST_F(WindowDisplay, IntegerScaleLeavesBlackBarsAroundAWholeMultiple) {
  start(1920, 1200, {"--integer-scale"});
  x_resize(x.connection, window, 1100, 900);
  ASSERT_TRUE(size_becomes("1100x900"));
  pause_s(0.5);
  // 960x720 (three times 320x240) in the middle of 1100x900: all that is lit lies inside.
  std::vector<int> box = lit_box(x_capture(x.connection, window));
  EXPECT_GE(box[0], 70);
  EXPECT_GE(box[1], 90);
  EXPECT_LE(box[2], 1030);
  EXPECT_LE(box[3], 810);
  EXPECT_LT(box[0], 80) << "the picture is not at the left edge of its area";
}

TEST_F(WindowDisplay, AShotDirIsMadeAndTheScreenshotSaysSoOnThePicture) {
  std::string shots = dir.file("new/shots");
  start(1920, 1200, {"--shot-dir", shots});
  std::string path;
  Image shot = f12(&path);
  ASSERT_EQ(1280, shot.w) << program_stderr(&program);
  EXPECT_EQ(shots + "/polydemo-0001.png", path);
  // The notice is over the top left of the picture for two seconds, then gone.
  pause_s(0.3);
  Image with = x_capture(x.connection, window);
  pause_s(NOTICE_GONE_S);
  Image without = x_capture(x.connection, window);
  EXPECT_LT(mean_difference(without, shot), 4.0) << "the picture after the notice has gone";
  EXPECT_GT(mean_difference(crop(with, 0, 0, 480, 64), crop(shot, 0, 0, 480, 64)), 10.0)
      << "no notice over the top left";
  EXPECT_LT(mean_difference(crop(with, 0, 200, 1280, 760), crop(shot, 0, 200, 1280, 760)), 4.0)
      << "the notice covers more than its corner";
}

}  // namespace
