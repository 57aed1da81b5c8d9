// Tests of the modelled interval timer and the BIOS tick chain: the rate each count gives, in
// virtual seconds, as the user tick hook (vector 0x1C) sees it.
#include <gtest/gtest.h>

#include "machine/clock.h"
#include "machine/dpmi.h"
#include "machine/machine.h"
#include "machine/pc.h"

namespace {

int hook_calls = 0;
void count_hook() { ++hook_calls; }

void program_count(int count) {
  port_out(0x43, 0x3C);
  port_out(0x40, count & 0xFF);
  port_out(0x40, (count >> 8) & 0xFF);
}

class Timer : public ::testing::Test {
 protected:
  void SetUp() override {
    MachineConfig config;
    machine_reset(&config);
    hook_calls = 0;
  }
};

TEST_F(Timer, TicksPerVirtualSecondFollowTheCount) {
  struct Case {
    int count;  // -1: as the BIOS left it
    int ticks_in_10_s;
  };
  // 1,193,182 / count ticks a second; a count of 0 means 65536.
  const Case cases[] = {{-1, 182}, {19886, 600}, {0xFFFF, 182}, {0, 182}, {1193, 10001}};
  for (const Case& c : cases) {
    MachineConfig config;
    machine_reset(&config);
    hook_calls = 0;
    ASSERT_NE(dpmi_get_vector(0x1C), nullptr) << "the BIOS's own hook routine";
    dpmi_set_vector(0x1C, count_hook);
    if (c.count >= 0) program_count(c.count);
    machine_advance_to(10000000000);
    EXPECT_NEAR(hook_calls, c.ticks_in_10_s, 1) << "count " << c.count;
  }
}

TEST_F(Timer, NewCountTakesEffectWhenItsHighByteArrives) {
  dpmi_set_vector(0x1C, count_hook);
  port_out(0x43, 0x3C);
  port_out(0x40, 19886 & 0xFF);
  machine_advance_to(1000000000);
  EXPECT_NEAR(hook_calls, 18, 1) << "still the BIOS rate with only the low byte written";
  port_out(0x40, 19886 >> 8);
  hook_calls = 0;
  machine_advance_to(2000000000);
  EXPECT_NEAR(hook_calls, 60, 1);
}

TEST_F(Timer, EveryTickRunsThroughTheBiosHandlerOfVector8) {
  dpmi_set_vector(0x1C, count_hook);
  InterruptRoutine bios = dpmi_get_vector(0x08);
  ASSERT_NE(bios, nullptr);
  dpmi_set_vector(0x08, nullptr);
  machine_advance_to(1000000000);
  EXPECT_EQ(hook_calls, 0) << "without the BIOS handler nobody calls the hook";
  dpmi_set_vector(0x08, bios);
  machine_advance_to(2000000000);
  EXPECT_NEAR(hook_calls, 18, 1);
}

}  // namespace
