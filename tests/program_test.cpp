// The whole program through the headless host, in a folder of its own with copies of the
// assets: its console text byte for byte, the reported loop time and frame rate, repeatable
// frames, and the path where direct access is refused.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "display/planar.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "test_support.h"

namespace {

const char WELCOME[] =
    "Welcome to the Tarn Mode suppliment of my\n"
    "Korbel 3D polygon graphics\n"
    "tutorial's demo program!\n\n"
    "keys:\n\n"
    "w,e,r,s,d,f:  Object rotation keys\n\n"
    "1,2,3,4,5,6:  Change modelling mode\n"
    "        (just verts, wireframe, constant shaded,\n"
    "        (flat shaded, textured, textured&shaded)\n\n"
    "u,i: change textures in textured modes...\n\n"
    "c: toggle rotation mode\n"
    "ESC        :  Exits\n\n"
    "Press any key to continue\n";

const char REFUSAL[] =
    "For some reason, this program has been unable to disable\n"
    "memory protection... and as this has not been tested without\n"
    "disabling it, let's play it save - Exiting program\n"
    "\n...but still - DO look at the source, there should be something\n"
    "to learn by in it. Oh - and e-mail me if you get this message PLEASE!\n";

int png_width(const std::string& contents) {
  if (contents.size() < 24) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(contents.data()) + 16;
  return p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// A number from the host's --stats lines on stderr, "NAME: 123", or -1.
int stat_value(const std::string& err, const std::string& name) {
  const size_t at = err.find(name + ": ");
  if (at == std::string::npos) return -1;
  return atoi(err.c_str() + at + name.size() + 2);
}

TEST(Program, ShortRunReportsZeroSecondsAndAnInfiniteRate) {
  RunFolder folder;
  const RunResult r = folder.run("--escape-after 500 --stats");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(WELCOME) + "0 seconds have elapsed\ninf frames per second...\n");
  EXPECT_EQ(stat_value(r.err, "console key waits"), 3) << "welcome, palette screen, report\n"
                                                        << r.err;
}

TEST(Program, RunOfTenSecondsReportsThemAndTheDisplayRate) {
  RunFolder folder;
  // Start-up takes a few frames of virtual time before the loop's clock starts.
  const RunResult r = folder.run("--escape-after 10050");
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.compare(0, sizeof WELCOME - 1, WELCOME), 0) << r.out;
  const std::string report = r.out.substr(sizeof WELCOME - 1);
  int seconds = -1;
  double rate = 0;
  ASSERT_EQ(sscanf(report.c_str(), "%d seconds have elapsed\n%lf frames per second", &seconds,
                   &rate),
            2)
      << report;
  EXPECT_EQ(seconds, 10);
  EXPECT_NEAR(rate, 70.09, 0.25);
  char expected[128];
  snprintf(expected, sizeof expected, "%d seconds have elapsed\n%f frames per second...\n",
           seconds, rate);
  EXPECT_EQ(report, expected);
}

TEST(Program, SameScriptGivesTheSameFrames) {
  RunFolder folder;
  write_file(folder.dir.file("keys.txt"),
             "key enter\n"
             "key space\n"
             "at 300 down w\n"
             "at 500 down up\n"
             "at 700 tap 2\n"
             "at 800 up w\n"
             "at 900 tap c\n"
             "at 1000 up up\n"
             "at 1200 tap esc\n");
  // Each run starts as the first did: without the shade-table file the first run wrote.
  const RunResult first = folder.run("--script keys.txt --png first");
  std::remove(folder.dir.file("256x64.bal").c_str());
  const RunResult second = folder.run("--script keys.txt --png second");
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(first.out, second.out);

  const std::vector<std::string> a = png_files_in(folder.dir.file("first"));
  const std::vector<std::string> b = png_files_in(folder.dir.file("second"));
  ASSERT_EQ(a, b);
  int graphics = 0;
  for (const std::string& name : a) {
    const std::string one = read_file(folder.dir.file("first/" + name));
    EXPECT_TRUE(one == read_file(folder.dir.file("second/" + name))) << name << " differs";
    if (png_width(one) == 320) graphics++;
  }
  EXPECT_GT(graphics, 0) << "no graphics frame among " << a.size() << " frames";
}

TEST(Program, RefusedDirectAccessPrintsOnlyTheFiveLines) {
  RunFolder folder;
  const RunResult r = folder.run("--refuse-direct-access --stats");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, REFUSAL);
  EXPECT_EQ(stat_value(r.err, "console key waits"), 0) << r.err;
  EXPECT_EQ(stat_value(r.err, "frames shown"), 0) << "graphics frames: " << r.err;
}

// At every graphics retrace, the page being drawn and the page that the CRTC start address
// shows.
struct Flip {
  uint32_t draw_page;
  uint8_t start_high;
};
const size_t FLIP_LIMIT = 5000;  // retraces; Escape comes after about 70
void record_flip(const ScanFrame* frame, void* context) {
  if (frame->text_mode) return;
  std::vector<Flip>* flips = static_cast<std::vector<Flip>*>(context);
  if (flips->size() >= FLIP_LIMIT) {
    // The loop did not end on Escape; a test that hangs would hide that.
    fprintf(stderr, "the frame loop is still running %zu retraces after Escape\n", FLIP_LIMIT);
    abort();
  }
  port_out(0x3D4, 0x0C);
  flips->push_back({draw_page, port_in(0x3D5)});
}
void press_escape(void*) { machine_key_event(KEY_ESCAPE, true); }
void release_escape(void*) { machine_key_event(KEY_ESCAPE, false); }

// In-process, in the run folder: each frame draws into the page that is not on screen and
// the retrace after it shows that page.
TEST(Program, FramesDrawIntoTheHiddenPageAndShowIt) {
  RunFolder folder;
  char previous_dir[4096];
  ASSERT_NE(getcwd(previous_dir, sizeof previous_dir), nullptr);
  ASSERT_EQ(chdir(folder.dir.path.c_str()), 0);

  MachineConfig config;
  machine_reset(&config);
  std::vector<Flip> flips;
  flips.reserve(FLIP_LIMIT);
  machine_set_frame_sink(record_flip, &flips);
  machine_schedule(1000 * 1000000LL, press_escape, nullptr);
  machine_schedule(1050 * 1000000LL, release_escape, nullptr);
  int status;
  {
    ConsoleCapture console;
    status = demo_main();
  }
  machine_set_frame_sink(nullptr, nullptr);
  ASSERT_EQ(chdir(previous_dir), 0);
  EXPECT_EQ(status, 0);

  size_t loop_start = 1;
  while (loop_start < flips.size() && flips[loop_start].draw_page == flips[0].draw_page)
    loop_start++;
  ASSERT_GT(flips.size() - loop_start, 60u) << "about 70 frames in the loop's second";
  for (size_t i = 0; i < flips.size(); i++) {
    const uint8_t drawn_high = flips[i].draw_page == page_base[1] ? 0x80 : 0x00;
    EXPECT_EQ(flips[i].start_high, drawn_high) << "retrace " << i << " shows another page";
    if (i > loop_start) {
      EXPECT_NE(flips[i].draw_page, flips[i - 1].draw_page) << "retrace " << i;
    }
  }
}

}  // namespace
