// The frame timer and the keyboard state table on the modelled machine in virtual time: tick
// rates before and after removal, ticks between frames, and the table's make/break handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/frame_timer.h"
#include "devices/keyboard.h"
#include "machine/clock.h"
#include "machine/dpmi.h"
#include "machine/machine.h"

namespace {

// Moves virtual time on from the present moment, so successive calls add up; 100 ms is 100,000,000
// ns. Nothing here waits in real time.
void advance_ms(int64_t ms) { machine_advance_to(machine_now_ns() + ms * 1000000); }

std::atomic<int> hook_calls{0};
void count_hook() { hook_calls++; }

std::vector<int> counts_seen_by_routine;
// Stores tick_count as it stands while the tick routine runs, which lets a test tell whether the
// count rises before or after the call.
void record_count() { counts_seen_by_routine.push_back(tick_count.load()); }

// The counter and the vector are globals that outlive a test, so they are cleared along with the
// machine. There is no TearDown: each test removes the timer itself.
struct FrameTimer : ::testing::Test {
  void SetUp() override {
    MachineConfig config;
    machine_reset(&config);
    hook_calls = 0;
    counts_seen_by_routine.clear();
  }
};

TEST_F(FrameTimer, CountsAboutSixtyTicksPerSecondFromInstall) {
  timer_install(nullptr, FRAME_TIMER_DIVISOR);
  EXPECT_EQ(tick_count.load(), 0);
  advance_ms(1000);
  EXPECT_NEAR(ticks_elapsed(), 60, 1) << "first call: ticks since install";
  advance_ms(10000);
  // ticks_elapsed counts from its previous call, so ten more seconds give about 600, not the 660
  // since installation.
  EXPECT_NEAR(ticks_elapsed(), 600, 1);
  timer_remove();
}

TEST_F(FrameTimer, ReinstallRestartsTheCountAndTheReference) {
  timer_install(nullptr, FRAME_TIMER_DIVISOR);
  advance_ms(2000);
  ticks_elapsed();
  timer_remove();

  timer_install(nullptr, FRAME_TIMER_DIVISOR);
  EXPECT_EQ(tick_count.load(), 0);
  // The first run left the reference near 120. Had it survived the reinstall, the fresh count of 0
  // would give about -120 here.
  EXPECT_EQ(ticks_elapsed(), 0) << "install must leave the reference at the fresh count";
  advance_ms(500);
  const int half_second = ticks_elapsed();
  EXPECT_TRUE(half_second == 30 || half_second == 31) << half_second;
  timer_remove();
}

TEST_F(FrameTimer, SecondCallInTheSameTickReturnsZeroAndKeepsTheReference) {
  timer_install(nullptr, FRAME_TIMER_DIVISOR);
  advance_ms(100);
  const int first = ticks_elapsed();
  EXPECT_GT(first, 0);
  // The reference is the count at the last call. A second call in the same tick finds no
  // difference and must leave it unmoved, or later frames would gain or lose ticks.
  const int reference = last_tick_count;
  EXPECT_EQ(ticks_elapsed(), 0);
  EXPECT_EQ(last_tick_count, reference);
  advance_ms(100);
  EXPECT_GT(ticks_elapsed(), 0);
  timer_remove();
}

TEST_F(FrameTimer, TickRoutineRunsOnEveryTickBeforeTheCount) {
  timer_install(record_count, FRAME_TIMER_DIVISOR);
  advance_ms(100);
  const int ticks = tick_count.load();
  ASSERT_GT(ticks, 0);
  ASSERT_EQ(static_cast<int>(counts_seen_by_routine.size()), ticks);
  // Call number i, from 0, must see the count i. If the count rose first, the routine would see i
  // + 1.
  for (int i = 0; i < ticks; i++) EXPECT_EQ(counts_seen_by_routine[i], i);
  timer_remove();
}

TEST_F(FrameTimer, RemovalStopsTheCountRestoresTheHookAndTheBiosRate) {
  // Read before the install, since afterwards the vector no longer holds the BIOS routine to
  // compare with.
  const InterruptRoutine bios_hook = dpmi_get_vector(0x1C);
  timer_install(nullptr, FRAME_TIMER_DIVISOR);
  EXPECT_NE(dpmi_get_vector(0x1C), bios_hook);
  advance_ms(200);
  timer_remove();
  EXPECT_EQ(dpmi_get_vector(0x1C), bios_hook);

  const int stopped = tick_count.load();
  advance_ms(1000);
  EXPECT_EQ(tick_count.load(), stopped);

  // The hook now runs at 1,193,182 / 65,535 = 18.207 Hz.
  dpmi_set_vector(0x1C, count_hook);
  // Ten seconds at 18.207 Hz make 182.07 calls. A divisor left at the frame timer's rate would
  // give about 600.
  advance_ms(10000);
  EXPECT_NEAR(hook_calls.load(), 182, 1);
}

// Keyboard: a sequence of key events and the entries of key_down that are set afterwards.
struct KeyEvent {
  int key;
  bool down;
};
struct KeyCase {
  const char* name;
  std::vector<KeyEvent> events;
  std::vector<int> held;  // scan codes whose entry is nonzero at the end
};

// Scan codes in ascending order, as "0x11 0x48", or "(none)".
std::string format_codes(std::vector<int> codes) {
  // Sorting a copy means that the cases may list their held keys in any order.
  std::sort(codes.begin(), codes.end());
  std::string s;
  char buffer[8];
  for (int c : codes) {
    // The longest piece, such as " 0x48", takes five characters and the terminator, which fits the
    // buffer of eight.
    snprintf(buffer, sizeof buffer, "%s0x%02X", s.empty() ? "" : " ", c);
    s += buffer;
  }
  return s.empty() ? "(none)" : s;
}

std::string held_keys() {
  std::vector<int> codes;
  for (int i = 0; i < 128; i++)
    if (key_down[i].load() != 0) codes.push_back(i);
  return format_codes(codes);
}

struct KeyboardTable : ::testing::Test {
  void SetUp() override {
    MachineConfig config;
    machine_reset(&config);
    keyboard_install();
  }
  void TearDown() override { keyboard_remove(); }
};

TEST_F(KeyboardTable, MakeAndBreakCodesKeepOneEntryPerKey) {
  // An entry is a state and not a count, so one release clears a key after several repeats. An
  // arrow key shares its entry with the keypad key of the same scan code, which is why up arrow
  // and keypad 8 both expect SCAN_UP.
  const KeyCase cases[] = {
      {"press", {{KEY_W, true}}, {SCAN_W}},
      {"press and release", {{KEY_W, true}, {KEY_W, false}}, {}},
      {"typematic repeats", {{KEY_E, true}, {KEY_E, true}, {KEY_E, true}}, {SCAN_E}},
      {"repeats then one release", {{KEY_E, true}, {KEY_E, true}, {KEY_E, false}}, {}},
      {"release with no press", {{KEY_D, false}}, {}},
      {"keys held together",
       {{KEY_W, true}, {KEY_KP8, true}, {KEY_E, true}, {KEY_W, false}},
       {SCAN_UP, SCAN_E}},
      {"up arrow counts as keypad 8", {{KEY_UP, true}}, {SCAN_UP}},
      {"keypad 8", {{KEY_KP8, true}}, {SCAN_UP}},
      {"down arrow counts as keypad 2", {{KEY_DOWN, true}, {KEY_ESCAPE, true}},
       {SCAN_DOWN, SCAN_ESCAPE}},
      {"up arrow released", {{KEY_UP, true}, {KEY_UP, false}}, {}},
      {"other extended keys", {{KEY_LEFT, true}, {KEY_RIGHT, true}, {KEY_LEFT, false}},
       {0x4D}},
  };
  for (const KeyCase& c : cases) {
    keyboard_install();  // a fresh, clear table for every case
    for (const KeyEvent& e : c.events) machine_key_event(e.key, e.down);
    EXPECT_EQ(held_keys(), format_codes(c.held)) << c.name;
    // Reinstalling clears the table, but the modelled machine has held keys of its own, which are
    // released here before the next case.
    machine_release_all_keys();
  }
}

TEST_F(KeyboardTable, InstallClearsWhatRemovalLeftBehind) {
  machine_key_event(KEY_W, true);
  keyboard_remove();
  EXPECT_EQ(key_down[SCAN_W].load(), 1) << "the table keeps its contents after removal";
  machine_key_event(KEY_E, true);  // goes to the BIOS now
  EXPECT_EQ(key_down[SCAN_E].load(), 0);

  // Both the leftover W entry and the E pressed in the meantime must be absent after this install.
  // It also gives TearDown a handler to remove.
  keyboard_install();
  EXPECT_EQ(held_keys(), "(none)");
  machine_key_event(KEY_W, false);  // W was held across the install: its release changes nothing
  EXPECT_EQ(held_keys(), "(none)");
}

}  // namespace
