// Tests of interrupt delivery and the keyboard controller in virtual time: the set-1 byte
// sequences a handler on vector 9 reads, the interrupt lock (nested disables, a handler's own
// cli/sti, requests held back while interrupts are disabled), held keys and the quit request.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "machine/clock.h"
#include "machine/dpmi.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/runtime.h"

namespace {

std::vector<int> bytes_seen;
int ticks_seen = 0;

// A keyboard handler as a program writes one: its own cli/sti, the byte, the acknowledge
// pulse on port B and the end of interrupt.
void keyboard_handler() {
  cpu_disable_interrupts();
  bytes_seen.push_back(port_in(0x60));
  uint8_t b = port_in(0x61);
  port_out(0x61, b | 0x82);
  port_out(0x61, (b | 0x82) & 0x7F);
  port_out(0x20, 0x20);
  cpu_enable_interrupts();
}

void tick_handler() {
  cpu_disable_interrupts();
  ++ticks_seen;
  port_out(0x20, 0x20);
  cpu_enable_interrupts();
}

class Interrupts : public ::testing::Test {
 protected:
  void SetUp() override {
    MachineConfig config;
    machine_reset(&config);
    bytes_seen.clear();
    ticks_seen = 0;
    dpmi_set_vector(0x09, keyboard_handler);
    dpmi_set_vector(0x1C, tick_handler);
  }
};

TEST_F(Interrupts, KeyEventsBecomeSetOneByteSequences) {
  struct Case {
    int key;
    bool down;
    std::vector<int> bytes;
  };
  const Case cases[] = {
      {KEY_W, true, {0x11}},           {KEY_W, false, {0x91}},
      {KEY_UP, true, {0xE0, 0x48}},    {KEY_UP, false, {0xE0, 0xC8}},
      {KEY_KP8, true, {0x48}},         {KEY_RIGHT, true, {0xE0, 0x4D}},
      {KEY_ESCAPE, true, {0x01}},      {0x80, true, {}},  // not a key code
      {0xE148, true, {}},              {0x00, true, {}}};
  for (const Case& c : cases) {
    bytes_seen.clear();
    machine_key_event(c.key, c.down);
    EXPECT_EQ(bytes_seen, c.bytes) << "key " << std::hex << c.key << (c.down ? " down" : " up");
  }
  EXPECT_EQ(port_in(0x61) & 0x80, 0) << "the acknowledge pulse ends with bit 7 clear";
}

TEST_F(Interrupts, ReleaseAllSendsBreaksForHeldKeysOnly) {
  machine_key_event(KEY_W, true);
  machine_key_event(KEY_UP, true);
  machine_key_event(KEY_E, true);
  machine_key_event(KEY_E, false);
  bytes_seen.clear();
  machine_release_all_keys();
  EXPECT_EQ(bytes_seen, (std::vector<int>{0x91, 0xE0, 0xC8}));
  bytes_seen.clear();
  machine_release_all_keys();
  EXPECT_TRUE(bytes_seen.empty());
}

TEST_F(Interrupts, HandlersWithTheirOwnCliStiRunAtEveryTick) {
  machine_advance_to(1000000000);
  EXPECT_NEAR(ticks_seen, 18, 1);
  // The lock is free again: the program can take it and give it back.
  cpu_disable_interrupts();
  cpu_enable_interrupts();
  machine_advance_to(2000000000);
  EXPECT_NEAR(ticks_seen, 36, 1);
}

TEST_F(Interrupts, RequestsWaitUntilTheOutermostEnable) {
  cpu_disable_interrupts();
  cpu_disable_interrupts();
  machine_advance_to(1000000000);
  machine_key_event(KEY_D, true);
  machine_key_event(KEY_UP, true);
  EXPECT_EQ(ticks_seen, 0);
  EXPECT_TRUE(bytes_seen.empty());
  cpu_enable_interrupts();
  EXPECT_EQ(ticks_seen, 0) << "still disabled after the inner enable";
  EXPECT_TRUE(bytes_seen.empty());
  cpu_enable_interrupts();
  EXPECT_EQ(ticks_seen, 1) << "the held-back ticks merge into one request";
  EXPECT_EQ(bytes_seen, (std::vector<int>{0x20, 0xE0, 0x48}));
  cpu_enable_interrupts();  // an enable without a disable does nothing
  machine_advance_to(2000000000);
  EXPECT_NEAR(ticks_seen, 19, 1);
}

TEST_F(Interrupts, QuitReleasesKeysAndHoldsEscapeWithEveryTick) {
  machine_key_event(KEY_S, true);
  bytes_seen.clear();
  EXPECT_FALSE(machine_quit_requested());
  machine_request_quit();
  EXPECT_TRUE(machine_quit_requested());
  EXPECT_EQ(bytes_seen, std::vector<int>{0x9F});
  bytes_seen.clear();
  machine_advance_to(200000000);  // three ticks at the BIOS rate
  EXPECT_EQ(bytes_seen, (std::vector<int>{0x01, 0x01, 0x01}));
  int64_t before = machine_now_ns();
  EXPECT_EQ(console_wait_key(), 27);
  EXPECT_EQ(machine_now_ns(), before) << "a key wait after a quit returns at once";
  machine_reset(nullptr);
  EXPECT_FALSE(machine_quit_requested());
}

}  // namespace
