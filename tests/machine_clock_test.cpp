// Tests of the machine clock in virtual time and the runtime services derived from it: host
// events, the advance, cpu_idle, the 91 Hz runtime clock and the random generator.
#include <gtest/gtest.h>

#include <vector>

#include "machine/clock.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/runtime.h"

namespace {

// Checks the clock in virtual time, where the machine moves on only when a test tells it to. The
// fixture resets the machine to a default configuration, then a test schedules callbacks, advances
// with machine_advance_to or cpu_idle, and compares the time and what ran. Callbacks report
// through the shared vector order, so a test that reads it clears it first.
class Clock : public ::testing::Test {
 protected:
  void SetUp() override {
    MachineConfig config;
    machine_reset(&config);
  }
};

std::vector<int> order;
int tags[4] = {0, 1, 2, 3};
void record(void* c) { order.push_back(*static_cast<int*>(c)); }

TEST_F(Clock, HostEventsRunInTimeThenScheduleOrder) {
  order.clear();
  ASSERT_TRUE(machine_schedule(5000000, record, &tags[0]));
  ASSERT_TRUE(machine_schedule(3000000, record, &tags[1]));
  ASSERT_TRUE(machine_schedule(5000000, record, &tags[2]));
  ASSERT_TRUE(machine_schedule(9000000, record, &tags[3]));
  EXPECT_EQ(machine_next_event_ns(), 3000000);
  machine_advance_to(5000000);
  // Time decides first, then the order of scheduling: tag 1 at 3 ms, then tags 0 and 2, both at 5
  // ms. An event due exactly at the target time runs too, while tag 3 at 9 ms stays pending.
  EXPECT_EQ(order, (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(machine_now_ns(), 5000000);
  machine_advance_to(4000000);
  EXPECT_EQ(machine_now_ns(), 5000000) << "the clock never goes back";
  int scheduled = 0;
  while (machine_schedule(10000000, record, &tags[0])) ++scheduled;
  EXPECT_EQ(scheduled, 4095) << "4096 pending at most, one of them still waiting";
  machine_reset(nullptr);
  EXPECT_TRUE(machine_schedule(1, record, &tags[0])) << "reset empties the queue";
}

TEST_F(Clock, IdleStepsToTheNextEvent) {
  order.clear();
  machine_schedule(1000, record, &tags[2]);
  cpu_idle();
  EXPECT_EQ(machine_now_ns(), 1000);
  EXPECT_EQ(order, std::vector<int>{2});
  int64_t next = machine_next_event_ns();
  // The host's queue is empty by now, so this next event is one of the machine's own.
  EXPECT_GT(next, 1000);
  cpu_idle();
  EXPECT_EQ(machine_now_ns(), next);
}

TEST_F(Clock, RuntimeClockCounts91ASecond) {
  struct Case {
    int64_t ns;
    long units;
  };
  // The expected value is ns * 91 / 1e9 rounded down: 10989010 * 91 is just under 1e9 and gives 0,
  // one nanosecond more gives 1. The times must rise, because the clock cannot go back.
  const Case cases[] = {{0, 0},          {10989010, 0},        {10989011, 1},
                        {500000000, 45}, {1000000000, 91},     {10000000000, 910},
                        {60000000000, 5460}};
  for (const Case& c : cases) {
    machine_advance_to(c.ns);
    EXPECT_EQ(runtime_clock(), c.units) << c.ns << " ns";
  }
}

TEST_F(Clock, RandomSequenceRestartsWithReset) {
  std::vector<int> first, again;
  for (int i = 0; i < 100; ++i) first.push_back(runtime_rand());
  machine_reset(nullptr);
  for (int i = 0; i < 100; ++i) again.push_back(runtime_rand());
  EXPECT_EQ(first, again);
  int distinct_low_bits = 0;
  for (int v : first) {
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
    // Sets one bit for each value of the low three bits, so 0xFF means that all eight came up.
    distinct_low_bits |= 1 << (v & 7);
  }
  EXPECT_EQ(distinct_low_bits, 0xFF) << "the low bits vary too";
}

}  // namespace
