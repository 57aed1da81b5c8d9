// The browser host's parts that need no browser, built natively: the key positions of the
// browser's KeyboardEvent.code, the pacing of the virtual clock to the wall clock, the part of
// a new picture that the page redraws, and the copying of the shade-table file to and from the
// stored folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "host/web/frame_pacing.h"
#include "host/web/key_codes.h"
#include "host/web/picture_change.h"
#include "host/web/table_store.h"
#include "machine/keys.h"
#include "machine/machine.h"
#include "test_support.h"

namespace {

TEST(WebKeyCodes, PositionsMapToThePcKeysAtThem) {
  struct Case {
    const char* code;
    int key;
  };
  const Case cases[] = {
      // The frame loop's keys.
      {"Escape", KEY_ESCAPE}, {"Digit1", KEY_1}, {"Digit6", KEY_6}, {"KeyW", KEY_W},
      {"KeyE", KEY_E}, {"KeyR", KEY_R}, {"KeyS", KEY_S}, {"KeyD", KEY_D}, {"KeyF", KEY_F},
      {"KeyU", KEY_U}, {"KeyI", KEY_I}, {"KeyC", KEY_C}, {"Space", KEY_SPACE},
      // The cursor block is sent behind 0xE0, the keypad is not.
      {"ArrowUp", KEY_UP}, {"ArrowDown", KEY_DOWN}, {"Numpad8", KEY_KP8},
      {"Numpad2", KEY_KP2}, {"NumpadEnter", KEY_KP_ENTER}, {"Enter", KEY_ENTER},
      {"ControlRight", KEY_RIGHT_CTRL}, {"ControlLeft", KEY_LEFT_CTRL},
      // Keys of other boards, and the ones only some browsers name.
      {"IntlBackslash", KEY_ISO_EXTRA}, {"IntlRo", KEY_RO}, {"OSLeft", KEY_LEFT_GUI},
      {"MetaLeft", KEY_LEFT_GUI}, {"F12", KEY_F12},
      // No PC key: media keys, unknown names, names in the wrong case.
      {"AudioVolumeUp", 0}, {"Fn", 0}, {"", 0}, {"keyw", 0}, {"KeyW ", 0}, {"Unidentified", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(key_from_code(c.code), c.key) << c.code;
  EXPECT_EQ(key_from_code(nullptr), 0);
}

TEST(WebKeyCodes, EveryMappedKeyIsAKeyOfTheKeyTable) {
  const char* codes[] = {"Backquote", "Minus", "Equal", "Backspace", "Tab", "BracketLeft",
                         "BracketRight", "Backslash", "CapsLock", "Semicolon", "Quote",
                         "ShiftLeft", "ShiftRight", "Comma", "Period", "Slash", "AltLeft",
                         "AltRight", "ContextMenu", "PrintScreen", "ScrollLock", "Insert",
                         "Delete", "Home", "End", "PageUp", "PageDown", "ArrowLeft",
                         "ArrowRight", "NumLock", "NumpadDivide", "NumpadMultiply",
                         "NumpadSubtract", "NumpadAdd", "NumpadDecimal", "Numpad0", "KanaMode",
                         "IntlYen", "Convert", "NonConvert", "F1", "F10", "F11"};
  for (const char* code : codes) {
    int key = key_from_code(code);
    EXPECT_NE(key, 0) << code;
    EXPECT_NE(key_name(key), nullptr) << code << " gives " << key;
  }
}

const double FRAME_MS = static_cast<double>(VGA_FRAME_NS) / 1e6;

TEST(WebPacing, RetracesAreHeldBackUntilTheWallClockReachesThem) {
  FramePacing pacing;
  // The first retrace is due at once, wherever the two clocks stand.
  EXPECT_EQ(pacing_wait_ms(&pacing, 5 * VGA_FRAME_NS, 1000.0), 0.0);
  // The next one a frame later; part of the frame already spent computing shortens the wait.
  EXPECT_NEAR(pacing_wait_ms(&pacing, 6 * VGA_FRAME_NS, 1000.0), FRAME_MS, 1e-9);
  EXPECT_NEAR(pacing_wait_ms(&pacing, 6 * VGA_FRAME_NS, 1004.0), FRAME_MS - 4, 1e-9);
  // Slightly late: shown at once, and the next is still due on the original schedule.
  EXPECT_EQ(pacing_wait_ms(&pacing, 7 * VGA_FRAME_NS, 1000.0 + 2 * FRAME_MS + 5), 0.0);
  EXPECT_NEAR(pacing_wait_ms(&pacing, 8 * VGA_FRAME_NS, 1000.0 + 2 * FRAME_MS + 5),
              FRAME_MS - 5, 1e-9);
  EXPECT_EQ(pacing.slips, 0u);
}

TEST(WebPacing, TimeLostBeyondTheLimitIsNotMadeUpByRunningFast) {
  FramePacing pacing;
  pacing_wait_ms(&pacing, 0, 0.0);
  // The tab was hidden for two seconds: the clocks' offset moves, the run goes on from here.
  EXPECT_EQ(pacing_wait_ms(&pacing, VGA_FRAME_NS, 2000.0), 0.0);
  EXPECT_EQ(pacing.slips, 1u);
  EXPECT_NEAR(pacing_wait_ms(&pacing, 2 * VGA_FRAME_NS, 2000.0), FRAME_MS, 1e-9);
  // Just inside the limit there is no slip.
  EXPECT_EQ(pacing_wait_ms(&pacing, 3 * VGA_FRAME_NS, 2000.0 + 2 * FRAME_MS + 99), 0.0);
  EXPECT_EQ(pacing.slips, 1u);
}

TEST(WebPacing, APauseIsNeitherASlipNorMadeUp) {
  FramePacing pacing;
  pacing_wait_ms(&pacing, 0, 0.0);
  EXPECT_NEAR(pacing_wait_ms(&pacing, VGA_FRAME_NS, 0.0), FRAME_MS, 1e-9);
  // Paused at retrace 1 for a minute: after the restart that retrace is due at once, the next
  // a frame later, and no slip is counted.
  pacing_restart(&pacing);
  EXPECT_EQ(pacing_wait_ms(&pacing, VGA_FRAME_NS, 60000.0), 0.0);
  EXPECT_NEAR(pacing_wait_ms(&pacing, 2 * VGA_FRAME_NS, 60000.0), FRAME_MS, 1e-9);
  EXPECT_EQ(pacing.slips, 0u);
}

TEST(WebPacing, TenSecondsOfRetracesTakeTenSecondsOfWallTime) {
  // A host that sleeps each wait cut down to whole milliseconds (as emscripten_sleep does) and
  // then spends a little time drawing still runs at the retrace rate: the schedule is absolute.
  FramePacing pacing;
  double now = 500.0;
  int64_t t = 0;
  int frames = 0;
  while (t < 10 * 1000000000LL) {
    now += std::floor(pacing_wait_ms(&pacing, t, now)) + 0.3;
    ++frames;
    t += VGA_FRAME_NS;
  }
  double rate = (frames - 1) / ((now - 500.0) / 1000.0);
  EXPECT_NEAR(rate, 1e9 / VGA_FRAME_NS, 0.1);
  EXPECT_EQ(pacing.slips, 0u);
}

TEST(WebPacing, YieldsToTheBrowserWhileTheProgramRunsBehind) {
  FramePacing pacing;
  pacing_wait_ms(&pacing, 0, 100.0);
  EXPECT_FALSE(pacing_must_yield(&pacing, 100.0 + PACING_YIELD_GAP_MS - 1));
  EXPECT_TRUE(pacing_must_yield(&pacing, 100.0 + PACING_YIELD_GAP_MS));
  pacing_yielded(&pacing, 160.0);
  EXPECT_FALSE(pacing_must_yield(&pacing, 170.0));
}

TEST(WebPictureChange, TheRectangleHoldsEveryChangedPixelAndNoMore) {
  const int W = 8, H = 5;
  struct Pixel {
    int x, y;
  };
  struct Case {
    const char* what;
    std::vector<Pixel> changed;
    ChangedRect expected;
  };
  const Case cases[] = {
      {"nothing", {}, {0, 0, 0, 0}},
      {"the first pixel", {{0, 0}}, {0, 0, 1, 1}},
      {"the last pixel", {{7, 4}}, {7, 4, 1, 1}},
      {"the last column", {{7, 1}, {7, 2}}, {7, 1, 1, 2}},
      {"opposite corners", {{7, 0}, {0, 4}}, {0, 0, 8, 5}},
      // The widest row need not be the first or the last one changed.
      {"a wide middle row", {{3, 1}, {1, 2}, {6, 2}, {4, 3}}, {1, 1, 6, 3}},
      {"rows apart, unchanged rows between", {{5, 1}, {2, 3}}, {2, 1, 4, 3}},
  };
  for (const Case& c : cases) {
    uint8_t a[W * H], b[W * H];
    for (int i = 0; i < W * H; ++i) a[i] = b[i] = static_cast<uint8_t>(i * 7);
    for (const Pixel& p : c.changed) b[p.y * W + p.x] ^= 0x80;
    ChangedRect r = changed_rect(a, b, W, H);
    EXPECT_EQ(r.width, c.expected.width) << c.what;
    if (c.expected.width == 0) continue;
    EXPECT_EQ(r.x, c.expected.x) << c.what;
    EXPECT_EQ(r.y, c.expected.y) << c.what;
    EXPECT_EQ(r.height, c.expected.height) << c.what;
  }
}

// Two frames the size of the machine's largest, kept out of the test's stack.
ScanFrame frame_a, frame_b;

void graphics_frame(ScanFrame* f) {
  f->width = 320;
  f->height = 400;
  f->text_mode = false;
  f->palette_size = 256;
  for (int i = 0; i < 256; ++i) f->palette[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203);
  memset(f->index, 3, sizeof f->index);
}

TEST(WebPictureChange, ANewPictureIsToldWholeOrByItsChangedPart) {
  ShownPicture shown;
  ChangedRect r;
  graphics_frame(&frame_a);
  // The first picture is new, whole.
  ASSERT_TRUE(picture_update(&shown, &frame_a, &r));
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.width, 320);
  EXPECT_EQ(r.height, 400);
  // The same again is not new.
  EXPECT_FALSE(picture_update(&shown, &frame_a, &r));
  // A flicker: only its part.
  frame_a.index[150 * 320 + 140] = 9;
  frame_a.index[240 * 320 + 180] = 9;
  ASSERT_TRUE(picture_update(&shown, &frame_a, &r));
  EXPECT_EQ(r.x, 140);
  EXPECT_EQ(r.y, 150);
  EXPECT_EQ(r.width, 41);
  EXPECT_EQ(r.height, 91);
  // It is the one shown now.
  EXPECT_FALSE(picture_update(&shown, &frame_a, &r));
  // New colours change every pixel's colour, though no number changed.
  frame_a.palette[3] ^= 0xFF;
  ASSERT_TRUE(picture_update(&shown, &frame_a, &r));
  EXPECT_EQ(r.width, 320);
  EXPECT_EQ(r.height, 400);
  // Another mode with the same numbers where both have pixels: whole.
  graphics_frame(&frame_b);
  frame_b.text_mode = true;
  frame_b.width = 640;
  frame_b.palette_size = 16;
  ASSERT_TRUE(picture_update(&shown, &frame_b, &r));
  EXPECT_EQ(r.width, 640);
  EXPECT_EQ(r.height, 400);
  EXPECT_FALSE(picture_update(&shown, &frame_b, &r));
}

TEST(WebTableStore, KeepsANewTableAndRestoresIt) {
  TempDir dir;
  std::string work = dir.file("work.bal"), stored = dir.file("stored.bal");
  // Nothing written yet: nothing to keep, nothing to restore.
  EXPECT_FALSE(table_keep_if_changed(work.c_str(), stored.c_str()));
  EXPECT_FALSE(table_restore(stored.c_str(), work.c_str()));
  EXPECT_FALSE(file_exists(work));
  EXPECT_FALSE(file_exists(stored));

  write_file(work, "1 2 3\n");
  EXPECT_TRUE(table_keep_if_changed(work.c_str(), stored.c_str()));
  EXPECT_EQ(read_file(stored), "1 2 3\n");
  EXPECT_FALSE(file_exists(stored + ".new"));
  // The same bytes again: the stored copy is not written (and not synced) again.
  EXPECT_FALSE(table_keep_if_changed(work.c_str(), stored.c_str()));
  // A table the program wrote anew (the old one was damaged) replaces the stored one.
  write_file(work, "4 5 6 7\n");
  EXPECT_TRUE(table_keep_if_changed(work.c_str(), stored.c_str()));
  EXPECT_EQ(read_file(stored), "4 5 6 7\n");

  // The next visit: the working folder is empty again.
  std::string next_work = dir.file("next.bal");
  EXPECT_TRUE(table_restore(stored.c_str(), next_work.c_str()));
  EXPECT_EQ(read_file(next_work), "4 5 6 7\n");
}

TEST(WebTableStore, AStoreThatCannotBeWrittenKeepsNothing) {
  TempDir dir;
  std::string work = dir.file("work.bal");
  write_file(work, "1 2 3\n");
  std::string stored = dir.file("no-such-folder/stored.bal");
  EXPECT_FALSE(table_keep_if_changed(work.c_str(), stored.c_str()));
  EXPECT_FALSE(file_exists(stored));
}

}  // namespace
