// Tests of the console on the modelled PC: the BIOS keyboard buffer and the key wait in
// virtual time, and console output on the text screen (teletype, wrapping, scrolling).
#include <gtest/gtest.h>

#include <string>

#include "machine/dpmi.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/runtime.h"
#include "machine/vga.h"
#include "test_support.h"

namespace {

// Drives the console from both ends: press feeds a key's make and break to the machine and
// console_wait_key takes characters out, while write sends text and screen_row reads it back from
// text memory. The fixture resets the machine and removes the key wait hook before each test, so
// an empty wait gives a space unless the test installs a hook. Tests of graphics mode and of long
// output compare the captured text instead.
void press(int key) {
  machine_key_event(key, true);
  machine_key_event(key, false);
}

// Row r of the text screen, trailing blanks removed.
std::string screen_row(int r) {
  std::string s;
  // A cell is two bytes, the character and then its attribute, so row 1 starts 160 bytes in, at
  // 0xB80A0.
  for (int c = 0; c < 80; ++c) s += static_cast<char>(mem_load8(0xB8000 + 2 * (r * 80 + c)));
  // On a blank row the search gives npos, and adding 1 wraps it to 0, so the result is an empty
  // string.
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

void write(const std::string& s) { console_write(s.data(), s.size()); }

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    MachineConfig config;
    machine_reset(&config);
    machine_set_key_wait_hook(nullptr, nullptr);
  }
  // A test may pass the address of a local as the hook's context, so the hook must not outlive the
  // test.
  void TearDown() override { machine_set_key_wait_hook(nullptr, nullptr); }
};

TEST_F(Console, KeyWaitReturnsBufferedCharactersInOrder) {
  const int keys[] = {KEY_W, KEY_1, KEY_ENTER, KEY_ESCAPE, KEY_SPACE, KEY_UP, KEY_C};
  // The arrow key has no character and gives a single 0; the next wait already returns 'c'.
  const int expected[] = {'w', '1', 13, 27, ' ', 0, 'c'};
  for (int k : keys) press(k);
  for (int e : expected) {
    int64_t before = machine_now_ns();
    EXPECT_EQ(console_wait_key(), e);
    EXPECT_GE(machine_now_ns() - before, VGA_FRAME_NS) << "a key wait lasts a frame at least";
  }
  EXPECT_EQ(console_wait_key(), ' ') << "an empty buffer and no hook: space";
}

TEST_F(Console, BufferHoldsSixteenKeysAndDropsTheRest) {
  for (int i = 0; i < 20; ++i) press(i % 2 ? KEY_D : KEY_F);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(console_wait_key(), i % 2 ? 'd' : 'f') << "key " << i;
  // Four of the twenty keys found no room, so the seventeenth wait finds the buffer empty.
  EXPECT_EQ(console_wait_key(), ' ');
}

TEST_F(Console, HostHookAnswersAnEmptyWait) {
  struct Answer {
    int calls = 0;
    int key = 0;
  } answer;
  // The lambda captures nothing, so that it can be passed as a plain function pointer; its state
  // comes in through the context.
  machine_set_key_wait_hook(
      [](void* c) {
        Answer* a = static_cast<Answer*>(c);
        ++a->calls;
        if (a->key) press(a->key);
      },
      &answer);
  answer.key = KEY_R;
  EXPECT_EQ(console_wait_key(), 'r');
  EXPECT_EQ(answer.calls, 1);
  press(KEY_E);
  EXPECT_EQ(console_wait_key(), 'e');
  EXPECT_EQ(answer.calls, 1) << "a buffered key needs no answer";
  answer.key = 0;
  EXPECT_EQ(console_wait_key(), ' ') << "a hook that puts nothing in: space";
  EXPECT_EQ(answer.calls, 2);
}

TEST_F(Console, ProgramKeyboardHandlerKeepsKeysOutOfTheBuffer) {
  InterruptRoutine bios = dpmi_get_vector(0x09);
  // Takes the byte and ends the interrupt but stores no character, so the buffer stays empty even
  // after the BIOS routine is back.
  dpmi_set_vector(0x09, [] {
    port_in(0x60);
    port_out(0x20, 0x20);
  });
  press(KEY_W);
  dpmi_set_vector(0x09, bios);
  EXPECT_EQ(console_wait_key(), ' ');
}

TEST_F(Console, TeletypeHandlesControlCharacters) {
  // On row 1 the carriage return lets X replace c, the tab blanks columns 1 to 7 (d among them), Y
  // lands in column 8, and the backspace lets Z replace it.
  write("ab\ncd\rX\tY\bZ");
  EXPECT_EQ(screen_row(0), "ab");
  EXPECT_EQ(screen_row(1), "X       Z") << "a tab writes blanks up to column 8";
  write("\n");
  write(std::string(85, 'q'));
  EXPECT_EQ(screen_row(2), std::string(80, 'q')) << "a full row wraps";
  EXPECT_EQ(screen_row(3), "qqqqq");
  EXPECT_EQ(mem_load8(0xB8000 + 2 * (3 * 80) + 1), 0x07) << "written in the default attribute";
}

TEST_F(Console, OutputScrollsPastTheLastRow) {
  for (int i = 0; i < 26; ++i) write("line " + std::to_string(i) + "\n");
  EXPECT_EQ(screen_row(0), "line 2");
  EXPECT_EQ(screen_row(23), "line 25");
  EXPECT_EQ(screen_row(24), "");
  write("end");
  EXPECT_EQ(screen_row(24), "end");
  console_clear();
  for (int r = 0; r < 25; ++r) ASSERT_EQ(screen_row(r), "") << "row " << r;
  write("home");
  EXPECT_EQ(screen_row(0), "home");
}

TEST_F(Console, GraphicsModeOutputReachesOnlyTheSink) {
  ConsoleCapture capture;
  RealModeRegisters r = {};
  // Function 0 of interrupt 0x10 sets the video mode in AL: 0x13 for graphics, 0x03 for text.
  r.eax = 0x13;
  dpmi_real_mode_interrupt(0x10, &r);
  console_printf("%d frames", 42);
  r.eax = 0x03;
  dpmi_real_mode_interrupt(0x10, &r);
  EXPECT_EQ(screen_row(0), "");
  console_printf("%s", "back");
  EXPECT_EQ(screen_row(0), "back");
  EXPECT_EQ(capture.text, "42 framesback");
}

TEST_F(Console, PrintfCutsLongOutputAt1023Characters) {
  ConsoleCapture capture;
  std::string long_text(3000, 'x');
  console_printf("%s", long_text.c_str());
  // The rest is cut off, not sent in a second piece, or the capture would hold all 3000
  // characters.
  EXPECT_EQ(capture.text.size(), 1023u);
}

}  // namespace
