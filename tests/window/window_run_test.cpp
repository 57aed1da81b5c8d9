// Whole runs of the real polydemo binary in a real X server (Xvfb), driven with real key events
// (xdotool through XTEST) and looked at with the window's own screenshot key (F12) and with X
// screenshots of the window: the welcome screen, the graphics start-up, frames with keys held,
// Escape, the report and the last key; and the window manager's close request as a quit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

// A notice on the picture (a screenshot's "saved ...") is gone after this long.
const double NOTICE_SECONDS = 2.3;

const char* const WELCOME_LINES[] = {
    "Welcome to the Tarn Mode suppliment of my",
    "Korbel 3D polygon graphics",
    "tutorial's demo program!",
    "",
    "keys:",
    "",
    "w,e,r,s,d,f:  Object rotation keys",
    "",
    "1,2,3,4,5,6:  Change modelling mode",
    "        (just verts, wireframe, constant shaded,",
    "        (flat shaded, textured, textured&shaded)",
    "",
    "u,i: change textures in textured modes...",
    "",
    "c: toggle rotation mode",
    "ESC        :  Exits",
    "",
    "Press any key to continue",
};

std::string welcome_text() {
  std::string text;
  for (const char* line : WELCOME_LINES) text += std::string(line) + "\n";
  return text;
}

// The 80 x 25 text cells as rows of '#' (something drawn) and '.' (blank): what the welcome
// screen must look like, whatever the font's glyphs are.
std::string expected_welcome_cells() {
  std::string cells;
  for (int row = 0; row < 25; ++row) {
    const char* line = row < 18 ? WELCOME_LINES[row] : "";
    for (int col = 0; col < 80; ++col)
      cells += (col < (int)strlen(line) && line[col] != ' ') ? '#' : '.';
    cells += '\n';
  }
  return cells;
}

// The same for a picture of the text screen at any size: a cell is drawn when a pixel inside
// it, margin pixels in from its edges (where smoothing lets the neighbours show), differs from
// the background (the bottom right corner) by more than threshold in some channel. The cell
// under the cursor (after the last line) does not count: a cursor may blink there.
std::string text_cells(const Image& img, int margin, int threshold) {
  std::string cells;
  if (img.w < 80 || img.h < 25) return cells;
  const uint8_t* bg = img.at(img.w - 1, img.h - 1);
  for (int row = 0; row < 25; ++row) {
    int y0 = row * img.h / 25 + margin, y1 = (row + 1) * img.h / 25 - margin;
    for (int col = 0; col < 80; ++col) {
      int x0 = col * img.w / 80 + margin, x1 = (col + 1) * img.w / 80 - margin;
      bool drawn = false;
      for (int y = y0; y < y1 && !drawn; ++y)
        for (int x = x0; x < x1 && !drawn; ++x)
          for (int c = 0; c < 3; ++c)
            drawn = drawn || std::abs(img.at(x, y)[c] - bg[c]) > threshold;
      cells += (drawn && !(row == 18 && col == 0)) ? '#' : '.';
    }
    cells += '\n';
  }
  return cells;
}

// The share of pixels that differ between two pictures of one size (1: all, or not alike).
double changed_share(const Image& a, const Image& b) {
  if (a.w != b.w || a.h != b.h || a.w == 0) return 1;
  size_t changed = 0, count = (size_t)a.w * a.h;
  for (size_t i = 0; i < count; ++i) changed += memcmp(&a.rgba[i * 4], &b.rgba[i * 4], 3) != 0;
  return (double)changed / (double)count;
}

// How much of a picture is not black, and in how many colours.
struct Coverage {
  double lit = 0;  // share of pixels not black
  size_t colours = 0;
};
Coverage coverage(const Image& img) {
  Coverage c;
  std::set<uint32_t> colours;
  size_t lit = 0, count = (size_t)img.w * img.h;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = &img.rgba[i * 4];
    uint32_t rgb = ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
    if (rgb) ++lit;
    colours.insert(rgb);
  }
  c.lit = count ? (double)lit / (double)count : 0;
  c.colours = colours.size();
  return c;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

void pause_s(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// One F12 press: the two files that the window says it wrote.
struct Shot {
  Image picture, raw;
};

class WindowRun : public ::testing::Test {
 protected:
  TempDir dir;
  XServer x;
  RunningProgram program;
  Window window = 0;

  void SetUp() override { start({}, dir.path); }

  // Starts the program in its own X server, in this test's folder, with the assets in
  // assets_folder (none when empty).
  void start(const std::vector<std::string>& arguments, const std::string& assets_folder) {
    ASSERT_EQ(0, system("command -v xdotool >/dev/null"))
        << "xdotool is missing (./test installs it: apt-get install xdotool)";
    for (const char* name : {"cube.plg", "flame.plg", "shuttile.pcx"}) {
      if (assets_folder.empty()) break;
      std::string from = asset_path(name), to = assets_folder + "/" + name;
      ASSERT_TRUE(file_exists(from)) << from;
      write_file(to, read_file(from));
    }
    std::string error;
    // A desktop on which the first window is 1280x960 (the largest 4:3 size with room left).
    ASSERT_TRUE(x_start(&x, 1920, 1200, dir.file("xvfb.log"), &error)) << error;
    ASSERT_TRUE(program_start(&program, POLYDEMO_WINDOW_BINARY, dir.path, x.display, &error,
                              arguments))
        << error;
    window = x_find_window(x.connection, "polydemo", 15);
    ASSERT_NE(0u, window) << "no window titled polydemo appeared\nstderr: " << err();
    x_focus(x.connection, window);
  }

  void TearDown() override {
    // A sanitizer build reports its finds on the program's standard error.
    std::string errors = err();
    EXPECT_TRUE(errors.find("Sanitizer") == std::string::npos &&
                errors.find("runtime error") == std::string::npos)
        << "stderr of the program:\n"
        << errors;
  }

  std::string out() { return program_stdout(&program); }
  std::string err() { return program_stderr(&program); }

  bool wait_for_output(const std::string& part, double seconds) {
    return wait_until(seconds, [&] { return out().find(part) != std::string::npos; });
  }

  void key(const std::string& keys) {
    ASSERT_TRUE(xdotool(x.display, "key " + keys)) << "xdotool key " << keys;
  }
  void hold(const std::string& keys, bool down) {
    ASSERT_TRUE(xdotool(x.display, std::string(down ? "keydown " : "keyup ") + keys));
  }

  // Presses F12 and reads what the window wrote (it says so on stderr), or gives empty images.
  Shot f12() {
    Shot shot;
    const std::string answer = "Screenshot", saved = "Screenshot saved: ";
    size_t before = count_of(err(), answer);
    if (!xdotool(x.display, "key F12")) return shot;
    if (!wait_until(5, [&] { return count_of(err(), answer) > before; })) return shot;
    std::string text = err();
    std::string line = text.substr(text.rfind(answer));
    char picture[1024], raw[1024];
    int w1, h1, w2, h2;
    if (sscanf(line.c_str(), "Screenshot saved: %1023s (%dx%d) and %1023s (%dx%d)", picture, &w1,
               &h1, raw, &w2, &h2) != 6)
      return shot;
    shot.picture = png_read(picture);
    shot.raw = png_read(raw);
    return shot;
  }

  // F12 until the raw frame has this width (640: text mode, 320: graphics).
  Shot f12_until_width(int width, double seconds) {
    Shot shot;
    wait_until(seconds, [&] {
      shot = f12();
      return shot.raw.w == width;
    });
    return shot;
  }

  // The report's two numbers; false when it is not (yet) there.
  bool report(int* seconds, double* rate) {
    std::string text = out();
    size_t at = text.find(" seconds have elapsed\n");
    if (at == std::string::npos || text.find(" frames per second...\n", at) == std::string::npos)
      return false;
    size_t line = text.rfind('\n', at);
    line = line == std::string::npos ? 0 : line + 1;
    return sscanf(text.c_str() + line, "%d seconds have elapsed\n%lf frames per second", seconds,
                  rate) == 2;
  }

  void expect_orderly_exit_after_close() {
    ASSERT_TRUE(x_takes_close_request(x.connection, window))
        << "the window does not list WM_DELETE_WINDOW, so a window manager would kill it";
    x_send_close_request(x.connection, window);
    int status = -1;
    ASSERT_TRUE(program_wait_exit(&program, 15, &status))
        << "still running after the close request (no key was pressed)\nstdout:\n"
        << out();
    EXPECT_EQ(0, status) << err();
    int seconds = -1;
    double rate = -1;
    EXPECT_TRUE(report(&seconds, &rate)) << "no report after the close:\n" << out();
  }
};

TEST_F(WindowRun, AWholeRunFromWelcomeToReport) {
  // The welcome screen, in the screenshot and in the window alike.
  ASSERT_TRUE(wait_for_output("Press any key to continue\n", 15)) << out() << err();
  Shot welcome;
  wait_until(5, [&] {
    welcome = f12();
    return text_cells(welcome.raw, 0, 0) == expected_welcome_cells();
  });
  ASSERT_EQ(640, welcome.raw.w) << "no text-mode screenshot\nstdout:\n" << out();
  EXPECT_EQ(400, welcome.raw.h);
  EXPECT_EQ(expected_welcome_cells(), text_cells(welcome.raw, 0, 0));
  EXPECT_EQ(1280, welcome.picture.w);
  EXPECT_EQ(960, welcome.picture.h);

  int w = 0, h = 0;
  x_window_size(x.connection, window, &w, &h);
  EXPECT_EQ("1280x960", std::to_string(w) + "x" + std::to_string(h))
      << "the first window on a 1920x1200 desktop";
  pause_s(NOTICE_SECONDS);  // the screenshot's notice over the picture has gone
  Image seen = x_capture(x.connection, window);
  EXPECT_EQ(expected_welcome_cells(), text_cells(seen, 2, 60)) << "what the window shows";
  EXPECT_LT(mean_difference(seen, welcome.picture), 4.0)
      << "the window does not show what the screenshot holds";

  // A window of another shape shows the picture at 4:3 in its middle, black bars beside:
  // 1600x900 holds 1200x900 from x = 200.
  x_resize(x.connection, window, 1600, 900);
  Image wide;
  bool shown = wait_until(5, [&] {
    wide = x_capture(x.connection, window);
    return wide.w == 1600 && wide.h == 900 &&
           text_cells(crop(wide, 200, 0, 1200, 900), 2, 60) == expected_welcome_cells();
  });
  EXPECT_TRUE(shown) << "the resized window (" << wide.w << "x" << wide.h
                     << ") does not show the text at 4:3 in its middle";
  if (wide.w == 1600 && wide.h == 900) {
    EXPECT_EQ(0.0, coverage(crop(wide, 0, 0, 200, 900)).lit) << "left bar";
    EXPECT_EQ(0.0, coverage(crop(wide, 1400, 0, 200, 900)).lit) << "right bar";
  }
  x_resize(x.connection, window, 1280, 960);

  // The window's own keys (fullscreen, screenshot) are not keys for the program: it still
  // waits at the welcome screen.
  key("F11");
  key("alt+Return");
  pause_s(0.3);
  EXPECT_EQ(640, f12().raw.w) << "the welcome screen took a window key as its key";
  x_focus(x.connection, window);  // in case a fullscreen switch moved the focus

  // A key: the graphics start-up, up to the palette screen.
  key("space");
  Shot palette = f12_until_width(320, 30);
  ASSERT_EQ(320, palette.raw.w) << "no graphics-mode screenshot\nstdout:\n" << out();
  EXPECT_EQ(400, palette.raw.h);

  // A key: the frame loop. Two frames at rest (only the flame flickers), then frames with a
  // rotation key and an arrow held: the objects turn and come nearer, and the stars stream.
  // The arrow only briefly: held for long, the travel takes the camera past the objects.
  // (A slow machine, a sanitizer build, takes its time to reach each state: the checks wait
  // for it rather than for a fixed time.)
  key("space");
  Shot rest;
  const bool animating = wait_until(15, [&] {
    rest = f12();
    return rest.raw.w == 320 && mean_difference(rest.raw, palette.raw) > 1.0;
  });
  EXPECT_TRUE(animating) << "still the palette screen";
  const auto animation_seen = std::chrono::steady_clock::now();
  pause_s(0.3);  // past the loop's first frames
  rest = f12();
  Shot rest_again = f12();
  ASSERT_EQ(320, rest.raw.w);
  double flicker = changed_share(rest.raw, rest_again.raw);
  hold("e Up", true);
  pause_s(0.3);
  hold("Up", false);
  Shot moving;
  const bool moved = wait_until(15, [&] {
    moving = f12();
    return moving.raw.w == 320 && changed_share(rest.raw, moving.raw) > 2 * flicker + 0.01;
  });
  Image moving_seen = x_capture(x.connection, window);
  hold("e", false);
  ASSERT_EQ(320, moving.raw.w) << "no screenshot during the animation";
  Coverage drawn = coverage(moving.raw);
  EXPECT_GT(drawn.lit, 0.02) << "the animation frame is blank";
  EXPECT_GE(drawn.colours, 8u) << "the animation frame has hardly any colours";
  EXPECT_TRUE(moved)
      << "holding e and the up arrow changed the picture no more than the flicker at rest ("
      << flicker << " of the pixels)";
  EXPECT_GT(coverage(moving_seen).lit, 0.02) << "the window shows a blank frame";

  // Escape, held long enough for a frame to see it (the loop reads the key table once a
  // frame, so a tap between two reads goes unseen, as on the PC): the report, then the
  // program waits for a last key.
  // The loop has run over a second by then: its report cannot say 0.
  const double shown_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - animation_seen).count();
  pause_s(std::max(0.3, 1.5 - shown_s));
  hold("Escape", true);
  pause_s(0.2);
  hold("Escape", false);
  int seconds = -1;
  double rate = -1;
  ASSERT_TRUE(wait_until(10, [&] { return report(&seconds, &rate); })) << out();
  // The loop ran one to two seconds at the retrace rate (about 70 a second); the seconds are
  // whole, so frames / seconds may exceed 70 by up to a second's worth.
  EXPECT_GE(seconds, 1);
  EXPECT_LE(seconds, 10);
  if (seconds > 0) {
    double frames = rate * seconds;
    EXPECT_LE(frames, 70.1 * (seconds + 1) + 2) << "more frames than retraces";
    EXPECT_GE(frames, 10.0 * seconds) << "the loop hardly ran";
  }
  pause_s(0.3);
  EXPECT_TRUE(program_running(&program)) << "ended before the last key";
  key("space");
  int status = -1;
  ASSERT_TRUE(program_wait_exit(&program, 10, &status)) << "still running after the last key";
  EXPECT_EQ(0, status) << err();

  // The console went to standard output, and nothing else: the welcome text first, the
  // report last, the screenshot messages on stderr.
  std::string text = out();
  EXPECT_EQ(std::string::npos, text.find("Screenshot")) << text;
  EXPECT_EQ(welcome_text(), text.substr(0, welcome_text().size()));
  const std::string last = " frames per second...\n";
  EXPECT_TRUE(text.size() > last.size() &&
              text.compare(text.size() - last.size(), last.size(), last) == 0)
      << "the report is not the last thing written:\n"
      << text;
}

TEST_F(WindowRun, ClosingTheWindowDuringTheAnimationQuitsInOrder) {
  ASSERT_TRUE(wait_for_output("Press any key to continue\n", 15)) << out() << err();
  key("space");
  ASSERT_EQ(320, f12_until_width(320, 30).raw.w) << "no graphics mode\nstdout:\n" << out();
  key("space");
  pause_s(1.0);
  expect_orderly_exit_after_close();
}

TEST_F(WindowRun, LosingTheDisplayEndsTheProgram) {
  // The X server goes away (the session ends, the server dies): the program cannot go on and
  // must not linger.
  ASSERT_TRUE(wait_for_output("Press any key to continue\n", 15)) << out() << err();
  x_stop(&x);
  int status = -1;
  ASSERT_TRUE(program_wait_exit(&program, 10, &status)) << "still running without its display";
  EXPECT_EQ(1, status) << err();
}

// The retrace number in a paused window's title, or -1 when it is not paused.
long paused_retrace(const std::string& title) {
  long retrace = -1;
  if (sscanf(title.c_str(), "polydemo: paused at retrace %ld", &retrace) != 1) return -1;
  return retrace;
}

TEST_F(WindowRun, PauseStopsThePictureAndTheClocksAndF10RunsOneFrame) {
  ASSERT_TRUE(wait_for_output("Press any key to continue\n", 15)) << out() << err();
  key("space");
  ASSERT_EQ(320, f12_until_width(320, 30).raw.w) << "no graphics mode\nstdout:\n" << out();
  key("space");
  auto loop_start = std::chrono::steady_clock::now();
  pause_s(0.8);
  hold("e", true);  // the objects turn while time runs
  pause_s(0.2);

  key("F9");
  long at = -1;
  ASSERT_TRUE(wait_until(5, [&] {
    at = paused_retrace(x_window_title(x.connection, window));
    return at >= 0;
  })) << "title: " << x_window_title(x.connection, window);
  auto pause_start = std::chrono::steady_clock::now();
  pause_s(0.3);  // the frame on show when the pause took hold has reached the window
  Shot still = f12();
  pause_s(NOTICE_SECONDS);  // the screenshot's notice has gone
  Image seen = x_capture(x.connection, window);
  pause_s(1.0);
  EXPECT_EQ(at, paused_retrace(x_window_title(x.connection, window))) << "retraces went on";
  EXPECT_EQ(0.0, changed_share(seen, x_capture(x.connection, window)));
  EXPECT_EQ(0.0, changed_share(still.raw, f12().raw)) << "the picture changed while paused";

  // Each F10 runs the machine to its next retrace: one retrace on, then it stands again.
  for (int step = 1; step <= 6; ++step) {
    key("F10");
    bool moved = wait_until(5, [&] {
      return paused_retrace(x_window_title(x.connection, window)) == at + step;
    });
    ASSERT_TRUE(moved) << "step " << step << ": " << x_window_title(x.connection, window);
    pause_s(0.15);
    EXPECT_EQ(at + step, paused_retrace(x_window_title(x.connection, window))) << "step " << step;
  }
  pause_s(1.0);
  Shot stepped = f12();
  EXPECT_GT(changed_share(still.raw, stepped.raw), 0.0) << "six frames with e held turned nothing";
  EXPECT_EQ(0.0, changed_share(stepped.raw, f12().raw));
  double paused_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - pause_start).count();

  key("F9");
  ASSERT_TRUE(wait_until(5, [&] {
    return x_window_title(x.connection, window).find("paused") == std::string::npos;
  })) << x_window_title(x.connection, window);
  hold("e", false);
  pause_s(0.5);
  hold("Escape", true);
  pause_s(0.2);
  hold("Escape", false);
  double total_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - loop_start).count();
  int seconds = -1;
  double rate = -1;
  ASSERT_TRUE(wait_until(10, [&] { return report(&seconds, &rate); })) << out();
  // The report counts the running time only: the loop ran total_s with paused_s of it paused.
  EXPECT_GE(paused_s, 2.5);
  EXPECT_LE(seconds, (int)(total_s - paused_s) + 1) << "the pause was counted: " << total_s
                                                    << " s in all, " << paused_s << " paused";
  if (seconds > 0) {
    EXPECT_LE(rate * seconds, 70.1 * (seconds + 1) + 8) << "more frames than retraces";
  }
  key("space");
  int status = -1;
  ASSERT_TRUE(program_wait_exit(&program, 10, &status));
  EXPECT_EQ(0, status) << err();
}

TEST_F(WindowRun, F1ShowsTheKeysOverThePictureAndNoKeyReachesTheProgram) {
  ASSERT_TRUE(wait_for_output("Press any key to continue\n", 15)) << out() << err();
  EXPECT_TRUE(wait_until(5, [&] {
    return x_window_title(x.connection, window).find("F1: keys") != std::string::npos;
  })) << x_window_title(x.connection, window);
  Image welcome;
  ASSERT_TRUE(wait_until(5, [&] {
    welcome = x_capture(x.connection, window);
    return text_cells(welcome, 2, 60) == expected_welcome_cells();
  }));

  key("F1");
  Image help;
  ASSERT_TRUE(wait_until(5, [&] {
    help = x_capture(x.connection, window);
    return changed_share(welcome, help) > 0.02;
  })) << "F1 showed nothing over the picture";
  EXPECT_EQ(std::string::npos, x_window_title(x.connection, window).find("F1: keys"))
      << "the hint stays after the first key";
  // The overlay is the window's: the modelled screen still holds the welcome text.
  EXPECT_EQ(expected_welcome_cells(), text_cells(f12().raw, 0, 0));

  // Keys while it is shown are the window's: the program stays at its welcome screen.
  key("space");
  key("Return");
  key("1");
  pause_s(0.5);
  EXPECT_EQ(welcome_text(), out()) << "a key reached the program";
  EXPECT_EQ(640, f12().raw.w) << "the program left its welcome screen";
  EXPECT_GT(changed_share(welcome, x_capture(x.connection, window)), 0.02) << "the help closed";

  // Escape closes it, without reaching the program either; F1 opens and closes it as well.
  key("Escape");
  EXPECT_TRUE(wait_until(5, [&] {
    return text_cells(x_capture(x.connection, window), 2, 60) == expected_welcome_cells();
  })) << "Escape did not close the help";
  key("F1");
  EXPECT_TRUE(wait_until(5, [&] {
    return changed_share(welcome, x_capture(x.connection, window)) > 0.02;
  }));
  key("F1");
  EXPECT_TRUE(wait_until(5, [&] {
    return text_cells(x_capture(x.connection, window), 2, 60) == expected_welcome_cells();
  })) << "F1 did not close the help";
  pause_s(0.3);
  EXPECT_EQ(welcome_text(), out()) << "a key reached the program";
  EXPECT_TRUE(program_running(&program));

  // Closed, keys are the program's again.
  key("space");
  EXPECT_EQ(320, f12_until_width(320, 30).raw.w) << "the program did not go on";
  expect_orderly_exit_after_close();
}

class WindowRunOptions : public WindowRun {
 protected:
  void SetUp() override {}
};

// F2 in the 3D view: the inspector's panels over the picture and never in it (the scan-out is
// the same with them shown), the demo's keys still reach the program while the panels do not
// want them (c turns the rotation mode), F2 closes it, and at the end stderr says how many
// pictures a second the window drew with it open.
TEST_F(WindowRunOptions, F2OpensTheInspectorOverThePictureAndDemoKeysStillReachTheProgram) {
  start({"--dump-state", "state.txt"}, dir.path);
  ASSERT_TRUE(wait_for_output("Press any key to continue\n", 15)) << out() << err();
  key("space");
  ASSERT_EQ(320, f12_until_width(320, 30).raw.w) << "no graphics mode\nstdout:\n" << out();
  key("space");
  pause_s(0.5);
  key("F2");
  pause_s(1.0);
  hold("c", true);  // the program's: the panels do not want the keyboard
  pause_s(0.3);
  hold("c", false);
  pause_s(0.5);
  key("F9");
  pause_s(0.4);
  const Image open = x_capture(x.connection, window);
  const Shot raw_open = f12();
  key("F2");
  Image closed;
  EXPECT_TRUE(wait_until(5, [&] {
    closed = x_capture(x.connection, window);
    return changed_share(open, closed) > 0.05;
  })) << "F2 took no panels away";
  const Shot raw_closed = f12();
  ASSERT_EQ(320, raw_open.raw.w);
  EXPECT_TRUE(raw_open.raw.rgba == raw_closed.raw.rgba) << "the panels reached the scan-out";
  key("F9");
  expect_orderly_exit_after_close();
  EXPECT_NE(std::string::npos, read_file(dir.file("state.txt")).find("rotation_mode 0"))
      << "c did not reach the program";
  // The window says how fast it drew with the panels open (measured, not tested: see
  // scripts/window-cpu.sh for the figures).
  const std::string errors = err();
  EXPECT_NE(std::string::npos, errors.find("with the inspector open the window drew "))
      << errors;
}

TEST_F(WindowRunOptions, DirScaleAndShotDirWithTheMinimumSizeHinted) {
  TempDir assets, shots;
  start({"--dir", assets.path, "--scale", "2", "--shot-dir=" + shots.path}, assets.path);
  ASSERT_TRUE(wait_for_output("Press any key to continue\n", 15)) << out() << err();
  int w = 0, h = 0;
  x_window_size(x.connection, window, &w, &h);
  EXPECT_EQ("640x480", std::to_string(w) + "x" + std::to_string(h));
  x_min_size(x.connection, window, &w, &h);
  EXPECT_EQ("160x120", std::to_string(w) + "x" + std::to_string(h)) << "the window manager's hint";
  Shot shot = f12_until_width(640, 10);
  EXPECT_EQ(640, shot.raw.w) << err();
  EXPECT_TRUE(file_exists(shots.file("polydemo-0001.png"))) << err();
  EXPECT_TRUE(file_exists(shots.file("polydemo-0001-raw.png")));
  key("space");
  EXPECT_TRUE(wait_until(15, [&] { return file_exists(assets.file("256x64.bal")); }))
      << "the program did not run in the --dir folder";
  EXPECT_FALSE(file_exists(dir.file("256x64.bal")));
  expect_orderly_exit_after_close();
}

// A screen that does not change is presented once, not at every retrace; --stats says at the
// end how many retraces came, how many pictures were shown and how many brought nothing new.
TEST_F(WindowRunOptions, AStillScreenIsPresentedOnceAndStatsCountTheRetraces) {
  start({"--stats"}, dir.path);
  ASSERT_TRUE(wait_for_output("Press any key to continue\n", 15)) << out() << err();
  pause_s(3.0);
  expect_orderly_exit_after_close();
  const std::string errors = err();
  const size_t at = errors.find("polydemo: ");
  ASSERT_NE(std::string::npos, at) << errors;
  long retraces = -1, shown = -1, unchanged = -1;
  int end = 0;
  ASSERT_EQ(3, sscanf(errors.c_str() + at,
                      "polydemo: %ld retraces: %ld pictures shown, %ld with nothing new, %n",
                      &retraces, &shown, &unchanged, &end))
      << errors;
  const std::string missed = errors.substr(at + end, errors.find('\n', at) - at - end);
  EXPECT_TRUE(missed.find(" missed by the window (") != std::string::npos &&
              missed.find(" replaced before it took them, ") != std::string::npos &&
              missed.find(" skipped by a late clock)") != std::string::npos)
      << missed;
  // 3 s of the still welcome screen at 70 retraces a second brought nothing new: at least a
  // second's worth of them, however late a slow build's clock comes (the close goes on
  // through the start-up, which draws new pictures, and the report).
  EXPECT_GE(unchanged, 70) << errors;
  EXPECT_LE(shown + unchanged, retraces) << errors;
}

TEST_F(WindowRunOptions, MissingObjectFilesEndWithStatus1AndTheFolderNamed) {
  start({}, "");
  ASSERT_TRUE(wait_for_output("Press any key to continue\n", 15)) << out() << err();
  key("space");
  ASSERT_TRUE(wait_for_output("Error in cube.plg - press any key\n", 15)) << out();
  key("space");
  int status = -1;
  ASSERT_TRUE(program_wait_exit(&program, 10, &status)) << out();
  EXPECT_EQ(1, status);
  EXPECT_EQ(welcome_text() + "\nCouldn't open file cube.plgError in cube.plg - press any key\n",
            out());
  // At once, before any window: no folder holds them, with the folders tried.
  EXPECT_EQ(0u, err().rfind("polydemo: no folder holds cube.plg and flame.plg; looked in:\n  " +
                                dir.path + " (the current folder)\n",
                            0))
      << err();
  std::string last = "polydemo: could not load the scene's objects from " + dir.path +
                     " (--dir DIR names the folder that holds cube.plg, flame.plg, shuttile.pcx "
                     "and 256x64.bal)\n";
  EXPECT_EQ(last, err().substr(err().size() - std::min(err().size(), last.size())));
}

// A user who asks for SDL's software renderer (SDL_RENDER_DRIVER=software) gets the window
// surface presented as it is, by X's shared memory: no OpenGL is loaded to carry it to the
// screen (under Xvfb that OpenGL is a software rasterizer that cost more than all the drawing
// and left the inspector short of a picture at every retrace). The picture still shows.
TEST_F(WindowRunOptions, TheSoftwareRendererAskedForPresentsWithoutOpenGL) {
  setenv("SDL_RENDER_DRIVER", "software", 1);
  unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
  start({}, dir.path);
  unsetenv("SDL_RENDER_DRIVER");
  ASSERT_TRUE(wait_for_output("Press any key to continue\n", 15)) << out() << err();
  EXPECT_TRUE(wait_until(5, [&] {
    return text_cells(x_capture(x.connection, window), 2, 60) == expected_welcome_cells();
  })) << "the welcome screen is not in the window";
  const std::string maps = read_file("/proc/" + std::to_string(program.pid) + "/maps");
  ASSERT_FALSE(maps.empty());
  for (const char* gl : {"/libGL.so", "/libGLX", "/libEGL", "_dri.so"})
    EXPECT_EQ(std::string::npos, maps.find(gl)) << gl << " is loaded";
  expect_orderly_exit_after_close();
}

TEST_F(WindowRun, ClosingTheWindowAtTheWelcomeScreenQuitsInOrder) {
  ASSERT_TRUE(wait_for_output("Press any key to continue\n", 15)) << out() << err();
  expect_orderly_exit_after_close();
}

}  // namespace

namespace {

TEST(WindowHost, CommandLineIsReadBeforeAnyDisplay) {
  // No display at all: help, version and refusals need none.
  struct Case {
    const char* arguments;
    int status;
    const char* out_begins;
    const char* err;
  };
  const Case cases[] = {
      {"--help", 0, "Usage: polydemo [OPTION]...\n", ""},
      {"--version", 0, "polydemo " POLYDEMO_VERSION "\n", ""},
      {"--frobnicate", 2, "", "polydemo: unknown option '--frobnicate' (see polydemo --help)\n"},
      {"demo", 2, "", "polydemo: unexpected argument 'demo' (see polydemo --help)\n"},
      {"--scale 17", 2, "",
       "polydemo: option --scale needs a whole number from 1 to 16 or auto, not '17' (see "
       "polydemo --help)\n"},
      {"--scale=2x", 2, "",
       "polydemo: option --scale needs a whole number from 1 to 16 or auto, not '2x' (see "
       "polydemo --help)\n"},
      {"--dir", 2, "", "polydemo: option --dir needs an argument (see polydemo --help)\n"},
      {"--fullscreen=no", 2, "",
       "polydemo: option --fullscreen takes no value (see polydemo --help)\n"},
      {"--dir nowhere", 2, "",
       "polydemo: cannot enter the folder nowhere (--dir): No such file or directory\n"},
      {"--shot-dir /dev/null/shots", 2, "",
       "polydemo: cannot make the folder /dev/null/shots: Not a directory (--shot-dir)\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string out, err;
    int status = run_command(std::string("env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 ") +
                                 POLYDEMO_WINDOW_BINARY + " " + c.arguments,
                             dir.path, &out, &err);
    std::string expected_err = c.err;
    size_t marker = expected_err.find("NOWHERE");
    if (marker != std::string::npos) expected_err.replace(marker, 7, dir.file("nowhere"));
    EXPECT_EQ(c.status, status) << c.arguments;
    EXPECT_EQ(0u, out.rfind(c.out_begins, 0)) << c.arguments << "\n" << out;
    if (!*c.out_begins) {
      EXPECT_EQ("", out) << c.arguments;
    }
    EXPECT_EQ(expected_err, err) << c.arguments;
  }
}

TEST(WindowHost, WithoutADisplaySaysSoAndPointsToTheHeadlessHost) {
  // Without a display SDL would fall back to drawing nowhere, and the program would wait at
  // its welcome screen for a key that can never come.
  struct Case {
    const char* environment;
    const char* reason;
  };
  const Case cases[] = {
      {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "DISPLAY is not set"},
      {"env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:4711", "cannot reach the display :4711"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string out, err;
    int status = run_command(std::string(c.environment) + " timeout 20 " + POLYDEMO_WINDOW_BINARY,
                             dir.path, &out, &err);
    EXPECT_EQ(1, status) << c.environment << "\n" << err;
    EXPECT_EQ("", out) << "the program started without a window";
    EXPECT_NE(std::string::npos,
              err.find(std::string("polydemo: no display to open a window on (") + c.reason +
                       "); polydemo-headless runs the demo"))
        << err;
  }
}

}  // namespace
