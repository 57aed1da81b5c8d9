// The window host's parts that need no display: where the picture goes in the window, the key
// positions, the screenshot scaling and names, and the frame hand-over between threads.
#include <SDL.h>
#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/window/frame_mailbox.h"
#include "host/common/key_help.h"
#include "host/window/help_overlay.h"
#include "host/window/key_map.h"
#include "host/window/screenshot.h"
#include "host/window/view_layout.h"
#include "host/window/view_scale.h"
#include "test_support.h"

namespace {

std::string show(ViewRect r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
         std::to_string(r.h);
}

TEST(ViewLayout, PictureIsTheLargestCentred4To3Area) {
  struct Case {
    int w, h;
    const char* want;
  };
  const Case cases[] = {
      {1280, 960, "0,0 1280x960"},      // exact
      {1920, 1080, "240,0 1440x1080"},  // wide: bars left and right
      {1280, 1024, "0,32 1280x960"},    // tall: bars above and below
      {1281, 961, "0,0 1281x960"},      // odd sizes round down, never past the window
      {1000, 100, "433,0 133x100"},
      {3, 1000, "0,499 3x2"},
      {1, 1, "0,0 1x0"},
      {0, 480, "0,0 0x0"},  // minimised
      {640, -1, "0,0 0x0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, show(fit_4_3(c.w, c.h))) << c.w << "x" << c.h;
}

TEST(ViewLayout, EnlargementIsTheSmallestWholeMultipleCoveringTheView) {
  struct Case {
    int src_w, src_h, view_w, view_h, max_w, max_h, fx, fy;
  };
  const Case cases[] = {
      {320, 400, 1600, 1200, 0, 0, 5, 3},        // the exact scale: nothing left to smooth
      {320, 400, 1280, 960, 0, 0, 4, 3},         // 960 / 400 = 2.4, up to 3
      {640, 400, 1280, 960, 0, 0, 2, 3},         // text mode
      {320, 400, 2880, 2160, 0, 0, 9, 6},        // a 4K desktop
      {320, 400, 200, 150, 0, 0, 1, 1},          // smaller than the frame: never below 1
      {320, 400, 2880, 2160, 2048, 2048, 6, 5},  // capped by the renderer's texture size
      {640, 400, 1280, 960, 500, 300, 1, 1},     // a cap below the frame still leaves 1
  };
  for (const Case& c : cases) {
    Prescale p = prescale_for(c.src_w, c.src_h, c.view_w, c.view_h, c.max_w, c.max_h);
    EXPECT_EQ(c.fx, p.fx) << c.src_w << "x" << c.src_h << " into " << c.view_w << "x" << c.view_h;
    EXPECT_EQ(c.fy, p.fy) << c.src_w << "x" << c.src_h << " into " << c.view_w << "x" << c.view_h;
  }
}

TEST(ViewLayout, FirstWindowIsTheLargestWholeMultipleThatFitsWithATitleBar) {
  struct Case {
    int desk_w, desk_h, w, h;
  };
  const Case cases[] = {
      {1920, 1200, 1280, 960}, {1920, 1040, 1280, 960}, {3840, 2160, 2560, 1920},
      {1280, 800, 960, 720},   {800, 600, 640, 480},   {300, 200, 320, 240},
      {1280, 1024, 1280, 960},  // 1280x960 and a title bar fit
      {1280, 1000, 960, 720},   // no room for the title bar
  };
  for (const Case& c : cases) {
    WindowSize s = first_window_size(c.desk_w, c.desk_h);
    EXPECT_EQ(std::to_string(c.w) + "x" + std::to_string(c.h),
              std::to_string(s.w) + "x" + std::to_string(s.h))
        << "desktop " << c.desk_w << "x" << c.desk_h;
  }
}

TEST(KeyMap, TheProgramsKeysSendTheirSet1Codes) {
  struct Case {
    SDL_Scancode position;
    int code;
  };
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01},
      {SDL_SCANCODE_1, 0x02},
      {SDL_SCANCODE_6, 0x07},
      {SDL_SCANCODE_W, 0x11},
      {SDL_SCANCODE_E, 0x12},
      {SDL_SCANCODE_R, 0x13},
      {SDL_SCANCODE_U, 0x16},
      {SDL_SCANCODE_I, 0x17},
      {SDL_SCANCODE_S, 0x1F},
      {SDL_SCANCODE_D, 0x20},
      {SDL_SCANCODE_F, 0x21},
      {SDL_SCANCODE_C, 0x2E},
      {SDL_SCANCODE_SPACE, 0x39},
      {SDL_SCANCODE_RETURN, 0x1C},
      {SDL_SCANCODE_KP_ENTER, 0xE01C},
      // The keypad and the cursor block are different keys with the same low byte: the
      // program's table sees both as 0x48 / 0x50 because it ignores the 0xE0 prefix.
      {SDL_SCANCODE_KP_8, 0x48},
      {SDL_SCANCODE_UP, 0xE048},
      {SDL_SCANCODE_KP_2, 0x50},
      {SDL_SCANCODE_DOWN, 0xE050},
      {SDL_SCANCODE_KP_4, 0x4B},
      {SDL_SCANCODE_LEFT, 0xE04B},
      {SDL_SCANCODE_RCTRL, 0xE01D},
      {SDL_SCANCODE_LCTRL, 0x1D},
      {SDL_SCANCODE_F12, 0x58},
      {SDL_SCANCODE_PAUSE, 0},
      {SDL_SCANCODE_UNKNOWN, 0},
      {SDL_SCANCODE_AUDIOPLAY, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.code, key_from_scancode(c.position)) << SDL_GetScancodeName(c.position);
}

TEST(KeyMap, EveryPositionHasAKeyOfItsOwn) {
  // Two positions that send the same code would be one key to the program; only the ISO key
  // left of Enter is the backslash key by another name.
  std::set<int> seen;
  int mapped = 0;
  for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
    int code = key_from_scancode((SDL_Scancode)s);
    if (!code || s == SDL_SCANCODE_NONUSHASH) continue;
    ++mapped;
    EXPECT_TRUE(seen.insert(code).second)
        << SDL_GetScancodeName((SDL_Scancode)s) << " repeats code " << std::hex << code;
    int prefix = code >> 8, make = code & 0xFF;
    EXPECT_TRUE(prefix == 0 || prefix == 0xE0) << std::hex << code;
    EXPECT_TRUE(make > 0 && make < 0x80) << std::hex << code << ": not a make code";
  }
  EXPECT_GE(mapped, 104) << "a full PC keyboard has 104 keys, not counting Pause";
}

// An image as rows of colour letters, one RGBA pixel per letter: what a table of expected
// pixels can be written in.
std::vector<uint8_t> pixels_of(const std::vector<std::string>& rows) {
  std::vector<uint8_t> out;
  for (const std::string& row : rows)
    for (char ch : row) {
      uint8_t v = ch == '#' ? 255 : ch == '+' ? 100 : 0;
      out.insert(out.end(), {v, v, v, 255});
    }
  return out;
}

std::vector<std::string> grey_rows(const std::vector<uint8_t>& rgba, int w, int h) {
  std::vector<std::string> rows;
  for (int y = 0; y < h; ++y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &rgba[((size_t)y * w + x) * 4];
      row += std::to_string(p[0]) + (x + 1 < w ? " " : "");
      EXPECT_TRUE(p[0] == p[1] && p[1] == p[2] && p[3] == 255) << "pixel " << x << "," << y;
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(Screenshot, AreaScalingIsSharpOnWholeFactorsAndBlendsOnlyAcrossEdges) {
  // 2 x 2 to 4 x 3: the columns double exactly; each source row covers 1.5 output rows, so
  // only the middle row mixes the two (half and half).
  std::vector<uint8_t> in = pixels_of({"#.", "+#"});
  std::vector<uint8_t> out(4 * 3 * 4);
  resample_area(in.data(), 2, 2, out.data(), 4, 3);
  std::vector<std::string> want = {"255 255 0 0", "178 178 128 128", "100 100 255 255"};
  EXPECT_EQ(want, grey_rows(out, 4, 3));

  // Shrinking averages whole areas: 4 x 1 to 2 x 1.
  in = pixels_of({"##.+"});
  out.assign(2 * 1 * 4, 0);
  resample_area(in.data(), 4, 1, out.data(), 2, 1);
  EXPECT_EQ(std::vector<std::string>{"255 50"}, grey_rows(out, 2, 1));
}

TEST(Screenshot, AGraphicsFrameKeepsItsColoursAt4To3) {
  // A 320 x 400 frame of one-pixel vertical stripes: the 4x widening keeps every stripe pure,
  // whatever the height does.
  std::vector<uint8_t> in((size_t)320 * 400 * 4);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 320; ++x) {
      uint8_t* p = &in[((size_t)y * 320 + x) * 4];
      p[0] = (uint8_t)x;
      p[1] = (uint8_t)(x * 7);
      p[2] = 9;
      p[3] = 255;
    }
  std::vector<uint8_t> out((size_t)SHOT_WIDTH * SHOT_HEIGHT * 4);
  resample_area(in.data(), 320, 400, out.data(), SHOT_WIDTH, SHOT_HEIGHT);
  int wrong = 0;
  for (int y = 0; y < SHOT_HEIGHT; ++y)
    for (int x = 0; x < SHOT_WIDTH; ++x) {
      const uint8_t* p = &out[((size_t)y * SHOT_WIDTH + x) * 4];
      const uint8_t* q = &in[(size_t)(x / 4) * 4];
      if (memcmp(p, q, 4) != 0 && wrong++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << (int)p[0] << "," << (int)p[1] << ","
                      << (int)p[2] << "," << (int)p[3] << ", not the stripe's colour";
    }
  EXPECT_EQ(0, wrong);
}

TEST(Screenshot, NamesNeverOverwriteAnEarlierShot) {
  TempDir dir;
  ShotNames first, second, third;
  ASSERT_TRUE(reserve_shot_names(dir.path, &first, nullptr));
  EXPECT_EQ(dir.file("polydemo-0001.png"), first.picture);
  EXPECT_EQ(dir.file("polydemo-0001-raw.png"), first.raw);
  // A raw file left alone (the other one deleted) still holds its number.
  write_file(dir.file("polydemo-0002-raw.png"), "x");
  ASSERT_TRUE(reserve_shot_names(dir.path, &second, nullptr));
  EXPECT_EQ(dir.file("polydemo-0003.png"), second.picture);
  ASSERT_TRUE(reserve_shot_names(dir.path, &third, nullptr));
  EXPECT_EQ(dir.file("polydemo-0004.png"), third.picture);

  std::string error;
  EXPECT_FALSE(reserve_shot_names(dir.file("missing"), &first, &error));
  EXPECT_NE(std::string::npos, error.find("cannot write")) << error;
}

TEST(Screenshot, WritesBothFilesOfAFrame) {
  TempDir dir;
  static ScanFrame frame;
  frame.width = 320;
  frame.height = 400;
  frame.text_mode = false;
  memset(frame.rgba, 255, sizeof frame.rgba);
  ShotNames names;
  std::string error;
  ASSERT_TRUE(write_screenshot(&frame, dir.path, &names, &error)) << error;
  std::string picture = read_file(names.picture), raw = read_file(names.raw);
  ASSERT_GT(picture.size(), 24u);
  ASSERT_GT(raw.size(), 24u);
  // Width and height from the PNG header.
  auto size_of = [](const std::string& png) {
    auto be = [&](int at) {
      return ((uint8_t)png[at] << 24) | ((uint8_t)png[at + 1] << 16) | ((uint8_t)png[at + 2] << 8) |
             (uint8_t)png[at + 3];
    };
    return std::to_string(be(16)) + "x" + std::to_string(be(20));
  };
  EXPECT_EQ("1280x960", size_of(picture));
  EXPECT_EQ("320x400", size_of(raw));

  frame.width = 0;  // nothing shown yet: no file, and a reason
  ShotNames none;
  EXPECT_FALSE(write_screenshot(&frame, dir.path, &none, &error));
  EXPECT_FALSE(file_exists(dir.file("polydemo-0002.png")));
}

TEST(FrameMailbox, TheWindowSeesWholeFramesNewestFirstAndNeverStalls) {
  // The producer stamps every byte of a frame with its number; a frame that the consumer sees
  // with mixed stamps was torn, one that goes backwards was stale.
  static FrameMailbox box;
  const int frames = 400;
  std::thread producer([] {
    static ScanFrame frame;
    for (int n = 1; n <= frames; ++n) {
      frame.width = n % 2 ? 320 : 640;
      frame.height = 400;
      frame.number = (uint64_t)n;
      memset(frame.rgba, n & 0xFF, (size_t)frame.width * frame.height * 4);
      mailbox_post(&box, &frame);
    }
  });
  uint64_t last = 0;
  std::string fault;  // the first thing seen wrong; the producer runs on to its end regardless
  while (last < (uint64_t)frames && fault.empty()) {
    const ScanFrame* f = mailbox_take(&box);
    if (!f) {
      std::this_thread::yield();
      continue;
    }
    std::string frame = "frame " + std::to_string(f->number) + " after " + std::to_string(last);
    if (f->number <= last) fault = frame + ": stale";
    if (f->width != (f->number % 2 ? 320 : 640)) fault = frame + ": wrong width";
    size_t bytes = (size_t)f->width * f->height * 4;
    for (size_t i = 0; i < bytes && fault.empty(); ++i)
      if (f->rgba[i] != (uint8_t)(f->number & 0xFF))
        fault = frame + ": torn at byte " + std::to_string(i);
    if (f != mailbox_current(&box)) fault = frame + ": not the current one";
    last = f->number;
  }
  producer.join();
  ASSERT_EQ("", fault);
  EXPECT_EQ(nullptr, mailbox_take(&box)) << "the last frame was handed over twice";
}

TEST(FrameMailbox, WakesTheWindowOnlyForAFrameItHasNotSeen) {
  static FrameMailbox box;
  static ScanFrame frame;
  frame.width = 320;
  frame.height = 400;
  auto post = [](uint64_t number, uint8_t colour) {
    frame.number = number;
    memset(frame.rgba, colour, (size_t)frame.width * frame.height * 4);
    return mailbox_post(&box, &frame);
  };
  EXPECT_EQ(nullptr, mailbox_current(&box));
  EXPECT_TRUE(post(1, 1));   // first frame: wake
  EXPECT_FALSE(post(2, 2));  // not taken yet: replaced, no second wake
  EXPECT_NE(nullptr, mailbox_take(&box));
  EXPECT_TRUE(post(3, 3));  // taken: wake again
  EXPECT_NE(nullptr, mailbox_take(&box));
}

// A picture the same as the one posted last brings nothing to present (the window then rests),
// though its retrace number is known; a change in one pixel, in the size or in the mode is a new
// picture. The counts say what became of every retrace, a missed one included.
TEST(FrameMailbox, ARepeatedPictureIsNotPostedAndTheCountsSayWhatWasMissed) {
  static FrameMailbox box;
  static ScanFrame frame;
  frame.width = 320;
  frame.height = 400;
  frame.text_mode = false;
  memset(frame.rgba, 7, sizeof frame.rgba);
  frame.number = 10;
  EXPECT_TRUE(mailbox_post(&box, &frame));
  ASSERT_NE(nullptr, mailbox_take(&box));
  frame.number = 11;
  EXPECT_FALSE(mailbox_post(&box, &frame));
  EXPECT_EQ(nullptr, mailbox_take(&box)) << "the same picture again";
  EXPECT_EQ(11u, mailbox_newest_number(&box));
  EXPECT_EQ(10u, mailbox_current(&box)->number);

  const struct {
    const char* name;
    void (*change)(ScanFrame*);
  } changes[] = {
      {"last pixel", [](ScanFrame* f) { f->rgba[320 * 400 * 4 - 1] ^= 1; }},
      {"size", [](ScanFrame* f) { f->width = 640; }},
      {"mode", [](ScanFrame* f) { f->text_mode = true; }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    frame.number++;
    c.change(&frame);
    EXPECT_TRUE(mailbox_post(&box, &frame));
    const ScanFrame* taken = mailbox_take(&box);
    ASSERT_NE(nullptr, taken);
    EXPECT_EQ(frame.number, taken->number);
  }
  // A new picture replaced before it was taken, and three retraces the clock never offered.
  frame.number++;
  frame.rgba[0] ^= 1;
  mailbox_post(&box, &frame);
  frame.number += 4;
  frame.rgba[0] ^= 1;
  mailbox_post(&box, &frame);
  ASSERT_NE(nullptr, mailbox_take(&box));
  const MailboxCounts counts = mailbox_counts(&box);
  EXPECT_EQ(7u, counts.offered);
  EXPECT_EQ(1u, counts.unchanged);
  EXPECT_EQ(5u, counts.taken);
  EXPECT_EQ(1u, counts.replaced);
  EXPECT_EQ(3u, counts.skipped);
  EXPECT_EQ("10 retraces: 5 pictures shown, 1 with nothing new, 4 missed by the window (1 "
            "replaced before it took them, 3 skipped by a late clock)",
            mailbox_report(&counts));
}

}  // namespace

namespace {

TEST(HelpOverlay, EveryLineFitsAndIsDrawnOverADimmedBackdrop) {
  ASSERT_LE(help_overlay_line_count() + 2, HELP_OVERLAY_ROWS) << "lines below the overlay";
  for (int i = 0; i < help_overlay_line_count(); ++i)
    EXPECT_LE(strlen(help_overlay_line(i)), (size_t)HELP_OVERLAY_COLUMNS - 4)
        << "cut off: " << help_overlay_line(i);
  std::vector<uint8_t> rgba((size_t)HELP_OVERLAY_WIDTH * HELP_OVERLAY_HEIGHT * 4);
  help_overlay_render(rgba.data());
  // Row r of text is drawn in pixel rows 16 (r + 1) .. + 15: opaque where a glyph is, the
  // partly transparent backdrop elsewhere (so the picture shows through, dimmed).
  for (int line = 0; line < help_overlay_line_count(); ++line) {
    size_t lit = 0, opaque = 0;
    for (int y = 16 * (line + 1); y < 16 * (line + 2); ++y)
      for (int x = 0; x < HELP_OVERLAY_WIDTH; ++x) {
        const uint8_t* p = &rgba[((size_t)y * HELP_OVERLAY_WIDTH + x) * 4];
        opaque += p[3] == 255;
        lit += p[0] > 128;
        EXPECT_GT(p[3], 0) << "a hole in the backdrop";
      }
    bool blank = help_overlay_line(line)[0] == 0;
    EXPECT_EQ(blank, lit == 0) << "line " << line << ": " << help_overlay_line(line);
    EXPECT_EQ(lit, opaque) << "line " << line;
  }
}

TEST(HelpOverlay, TellsEveryKeyOfTheSharedTableThatTheWindowHas) {
  auto told = [](const KeyHelp& entry) {
    std::string start = std::string("  ") + entry.keys + " ";
    std::string action = std::string(entry.action).substr(0, 20);
    for (int i = 0; i < help_overlay_line_count(); ++i) {
      std::string line = help_overlay_line(i);
      if (line.compare(0, start.size(), start) == 0 && line.find(action) != std::string::npos)
        return true;
    }
    return false;
  };
  for (int i = 0; i < DEMO_KEY_COUNT; ++i) EXPECT_TRUE(told(DEMO_KEYS[i])) << DEMO_KEYS[i].keys;
  for (int i = 0; i < HOST_KEY_COUNT; ++i) {
    bool window = (HOST_KEYS[i].hosts & KEY_HELP_WINDOW) != 0;
    EXPECT_EQ(told(HOST_KEYS[i]), window) << HOST_KEYS[i].keys;
  }
}

// What SDL's software renderer shows for a frame the way the window drew it before it scaled
// on its own: nearest into a whole-multiple target, smoothed from there into the view (or
// nearest straight into the view). The window surface's layout is X11's XRGB 8888.
std::vector<uint8_t> sdl_picture(const std::vector<uint8_t>& frame, int w, int h, int view_w,
                                 int view_h, bool sharp) {
  std::vector<uint8_t> out;
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, view_w, view_h, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Renderer* r = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  if (!r) {
    ADD_FAILURE() << SDL_GetError();
    return out;
  }
  SDL_Texture* source =
      SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, w, h);
  SDL_SetTextureScaleMode(source, SDL_ScaleModeNearest);
  SDL_UpdateTexture(source, nullptr, frame.data(), w * 4);
  SDL_Rect place = {0, 0, view_w, view_h};
  if (sharp) {
    Prescale p = prescale_for(w, h, view_w, view_h, 0, 0);
    SDL_Texture* big = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET,
                                         w * p.fx, h * p.fy);
    SDL_SetTextureScaleMode(big, SDL_ScaleModeLinear);
    SDL_SetRenderTarget(r, big);
    SDL_RenderCopy(r, source, nullptr, nullptr);
    SDL_SetRenderTarget(r, nullptr);
    SDL_RenderCopy(r, big, nullptr, &place);
    SDL_DestroyTexture(big);
  } else {
    SDL_RenderCopy(r, source, nullptr, &place);
  }
  SDL_RenderPresent(r);
  out.resize((size_t)view_w * view_h * 4);
  for (int y = 0; y < view_h; y++)
    memcpy(&out[(size_t)y * view_w * 4], (uint8_t*)surface->pixels + (size_t)y * surface->pitch,
           (size_t)view_w * 4);
  SDL_DestroyTexture(source);
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(surface);
  return out;
}

TEST(ViewScale, ShowsWhatSdlsSoftwareRendererShowsForBothFilters) {
  struct Case {
    int w, h, view_w, view_h;
    bool sharp;
  };
  const Case cases[] = {
      {320, 400, 960, 720, true},    // the graphics frame at --scale 3: rows blend, columns not
      {640, 400, 960, 720, true},    // the text screen: both axes blend
      {320, 400, 1280, 960, true},   // whole factors on both axes: nothing blends
      {320, 400, 1001, 751, true},   // an odd resized window
      {640, 400, 300, 225, true},    // smaller than the frame: factor 1, smoothing only
      {320, 400, 960, 720, false},   // --filter nearest
      {640, 400, 1001, 751, false},
  };
  for (const Case& c : cases) {
    // Random colours: every pixel differs from its neighbours, so every weight shows.
    std::vector<uint8_t> frame((size_t)c.w * c.h * 4);
    uint32_t seed = 12345;
    for (size_t i = 0; i < frame.size(); i++) {
      seed = seed * 1103515245u + 12345u;
      frame[i] = (i % 4 == 3) ? 255 : (uint8_t)(seed >> 16);
    }
    const std::vector<uint8_t> want = sdl_picture(frame, c.w, c.h, c.view_w, c.view_h, c.sharp);
    ASSERT_FALSE(want.empty());
    Prescale p = prescale_for(c.w, c.h, c.view_w, c.view_h, 0, 0);
    ViewScale scale;
    view_scale_plan(&scale, c.w, c.h, c.sharp ? p.fx : 0, c.sharp ? p.fy : 0, c.view_w, c.view_h,
                    true);
    std::vector<uint8_t> got((size_t)c.view_w * c.view_h * 4, 0);
    view_scale_run(&scale, frame.data(), c.w * 4, got.data(), c.view_w * 4);
    // SDL's own rounding puts some output rows and columns a 65536th of a pixel away from
    // the 16.16 walk; those may be one 128th of a weight off (at most 2 in a channel whose
    // neighbours differ by all 255), nothing more, and nearest is exact.
    int worst = 0, off = 0;
    for (size_t i = 0; i < got.size(); i++) {
      if (i % 4 == 3 || got[i] == want[i]) continue;
      worst = std::max(worst, std::abs(got[i] - want[i]));
      off++;
    }
    const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h) + " into " +
                             std::to_string(c.view_w) + "x" + std::to_string(c.view_h) +
                             (c.sharp ? " sharp" : " nearest");
    EXPECT_LE(worst, 2) << name;
    EXPECT_LE(off, (int)(got.size() / 4 * 3 / 500)) << name;  // 1668 of 2073600 at --scale 3
    if (!c.sharp) {
      EXPECT_EQ(0, off) << name;
    }
  }
}

}  // namespace
