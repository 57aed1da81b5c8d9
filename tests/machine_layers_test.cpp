// Tests of the machine's layers as a device and a host see them: a device registered with the
// clock and the port bus gets its events and its ports in time order beside the machine's own,
// host events run in real time too, the interrupt controller holds a line until its end of
// interrupt, paced keys keep their order however many wait, the text colours are the DAC's
// first sixteen, the port watcher sees each access with its time and the beam's position, and a
// word write is its two byte writes, whoever handles it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "machine/clock.h"
#include "machine/dpmi.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/port_bus.h"

namespace {

// The first nanosecond of (line, dot) of frame 0 at 25.175 MHz (1007 dots per 40 us).
int64_t position_time(int line, int dot) {
  const int64_t d = int64_t(line) * 800 + dot;
  return (d * 40000 + 1006) / 1007;
}

void reset(ClockKind kind) {
  MachineConfig config;
  config.clock = kind;
  machine_reset(&config);
}

// What happened, in order, as "what@time".
std::vector<std::string> happened;
void note(const std::string& what) {
  happened.push_back(what + "@" + std::to_string(machine_now_ns()));
}

// A test device at ports 0x300..0x301: a write to 0x300 sets the time of its next event (in
// microseconds from now), a read of 0x301 counts its events. Its events note themselves.
int64_t gadget_next = INT64_MAX;
uint8_t gadget_events = 0;
int64_t gadget_next_ns() { return gadget_next; }
void gadget_run(int64_t due_ns, int64_t) {
  gadget_next = INT64_MAX;
  ++gadget_events;
  note("gadget");
  EXPECT_EQ(machine_now_ns(), due_ns);
}
void gadget_out(uint16_t port, uint8_t value) {
  note("out " + std::to_string(port));
  gadget_next = machine_now_ns() + int64_t(value) * 1000;
}
uint8_t gadget_in(uint16_t, int64_t*) { return gadget_events; }

void host_note(void* what) { note(static_cast<const char*>(what)); }

TEST(Layers, ARegisteredDeviceGetsItsEventsAndPortsInTimeOrderAndNoOthers) {
  reset(CLOCK_VIRTUAL);
  const EventSource gadget = {gadget_next_ns, gadget_run, false};
  ASSERT_TRUE(clock_add_source(&gadget));
  port_bus_attach(0x300, 0x301, gadget_in, gadget_out);
  gadget_next = 2000000;
  gadget_events = 0;
  happened.clear();
  static char host[] = "host";
  machine_schedule(2000000, host_note, host);  // the same time: after the device's event
  machine_schedule(1000000, host_note, host);
  port_out(0x300, 0);  // nothing at once: the event moves to now
  EXPECT_EQ(happened, std::vector<std::string>{"out 768@0"});
  machine_advance_to(0);
  EXPECT_EQ(port_in(0x301), 1) << "an event due now runs at the next advance";
  port_out(0x300, 250);  // at 250 us
  machine_advance_to(3000000);
  EXPECT_EQ(happened, (std::vector<std::string>{"out 768@0", "gadget@0", "out 768@0",
                                                "gadget@250000", "host@1000000",
                                                "host@2000000"}));
  EXPECT_EQ(port_in(0x301), 2);

  // The machine's own ports are untouched: the Sequencer and the DAC keep what they hold,
  // and ports nobody registered read 0xFF.
  port_out(0x3C4, 0x02);
  port_out(0x3C5, 0x05);
  port_out(0x300, 1);
  port_out(0x301, 7);
  EXPECT_EQ(port_in(0x3C4), 0x02);
  EXPECT_EQ(port_in(0x3C5), 0x05);
  EXPECT_EQ(port_in(0x302), 0xFF);
  EXPECT_EQ(port_in(0x2FF), 0xFF);
  EXPECT_EQ(port_in(0x1300), 0xFF) << "the bus decodes 10 bits only: no alias of 0x300";

  // A reset forgets the device.
  reset(CLOCK_VIRTUAL);
  EXPECT_EQ(port_in(0x301), 0xFF);
  happened.clear();
  machine_advance_to(10000000);
  EXPECT_TRUE(happened.empty());
}

std::atomic<int> host_runs{0};
void count_run(void*) { host_runs.fetch_add(1); }

TEST(Layers, AHostEventRunsInRealTime) {
  reset(CLOCK_REAL);
  machine_start_clock();
  host_runs = 0;
  ASSERT_TRUE(machine_schedule(machine_now_ns() + 100000000, count_run, nullptr));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // A loaded host may be late; it must not be never.
  for (int i = 0; i < 100 && host_runs.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(host_runs.load(), 1);
  machine_stop_clock();
  reset(CLOCK_VIRTUAL);
}

int ticks = 0, key_bytes = 0;
bool end_tick = true, end_key = true;
void tick_routine() {
  ++ticks;
  if (end_tick) port_out(0x20, 0x20);
}
void key_routine() {
  port_in(0x60);
  ++key_bytes;
  if (end_key) port_out(0x20, 0x20);
}

TEST(Layers, ALineInServiceWaitsForItsEndOfInterrupt) {
  reset(CLOCK_VIRTUAL);
  dpmi_set_vector(0x08, tick_routine);
  dpmi_set_vector(0x09, key_routine);
  ticks = key_bytes = 0;
  end_tick = end_key = true;
  // The keyboard's routine forgets its end of interrupt: one byte, then none...
  end_key = false;
  machine_key_event(KEY_A, true);
  machine_key_event(KEY_A, false);
  EXPECT_EQ(key_bytes, 1);
  // ...while the timer, of higher priority, still comes.
  machine_advance_to(200000000);
  EXPECT_EQ(ticks, 3);
  // The end of interrupt lets the waiting byte in.
  end_key = true;
  port_out(0x20, 0x20);
  EXPECT_EQ(key_bytes, 2);
  machine_advance_to(300000000);
  EXPECT_EQ(ticks, 5);
  // The timer's routine forgets it: one tick, and the keyboard below it waits too.
  end_tick = false;
  machine_advance_to(500000000);
  EXPECT_EQ(ticks, 6);
  machine_key_event(KEY_B, true);
  EXPECT_EQ(key_bytes, 2);
  port_out(0x20, 0x61);  // a specific end of interrupt for line 1 ends nothing that runs
  machine_advance_to(600000000);
  EXPECT_EQ(ticks, 6);
  end_tick = true;
  port_out(0x20, 0x60);  // the specific one for line 0: the waiting tick goes in at once
  EXPECT_EQ(ticks, 7);
  EXPECT_EQ(key_bytes, 3) << "and the byte below it";
  machine_advance_to(700000000);
  EXPECT_EQ(ticks, 9);
  EXPECT_EQ(key_bytes, 3);
  // A vector without a routine ends its interrupt itself.
  dpmi_set_vector(0x08, nullptr);
  machine_advance_to(900000000);
  machine_key_event(KEY_B, false);
  EXPECT_EQ(key_bytes, 4);
}

std::vector<int> recorded;
void record_key(int64_t, int key, bool down, bool, void*) {
  recorded.push_back(down ? key : -key);
}
void press_many_b(void*) {
  for (int i = 0; i < 200; ++i) machine_key_event(KEY_B, i % 2 == 0);
}

TEST(Layers, PacedKeysKeepTheirOrderHoweverManyWaitToRun) {
  // 200 keys are taken in and wait for their millisecond; meanwhile 200 more come. Each of
  // the 400 runs as the key it was.
  reset(CLOCK_PACED);
  recorded.clear();
  machine_set_key_record_hook(record_key, nullptr);
  for (int i = 0; i < 200; ++i) machine_key_event(KEY_A, i % 2 == 0);
  machine_schedule(100000, press_many_b, nullptr);
  // Keys are taken in at the host's millisecond, which a loaded host may have taken far past
  // the machine's: run on until all have come.
  for (int64_t t = 5000000; recorded.size() < 400 && t < 5000000000; t += 5000000)
    machine_run_until(t);
  machine_set_key_record_hook(nullptr, nullptr);
  ASSERT_EQ(recorded.size(), 400u);
  for (int i = 0; i < 400; ++i) {
    const int key = i < 200 ? KEY_A : KEY_B;
    ASSERT_EQ(recorded[i], i % 2 == 0 ? key : -key) << "key event " << i;
  }
  reset(CLOCK_VIRTUAL);
}

const ScanFrame* last_frame = nullptr;
void keep_frame(const ScanFrame* frame, void*) { last_frame = frame; }

TEST(Layers, TheTextColoursAreTheDacsFirstSixteenAtFourTimesTheirValue) {
  reset(CLOCK_VIRTUAL);
  machine_set_frame_sink(keep_frame, nullptr);
  uint8_t dac[16][3];
  port_out(0x3C7, 0);
  for (auto& entry : dac)
    for (uint8_t& v : entry) v = port_in(0x3C9);
  // Writing the DAC changes nothing on the text screen: its colours are its own.
  port_out(0x3C8, 1);
  for (int i = 0; i < 3; ++i) port_out(0x3C9, 63);
  last_frame = nullptr;
  machine_advance_to(20000000);
  ASSERT_NE(last_frame, nullptr);
  ASSERT_TRUE(last_frame->text_mode);
  ASSERT_EQ(last_frame->palette_size, 16);
  for (int i = 0; i < 16; ++i) {
    const uint32_t want = uint32_t(dac[i][0]) << 2 | uint32_t(dac[i][1]) << 10 |
                          uint32_t(dac[i][2]) << 18 | 0xFF000000u;
    EXPECT_EQ(last_frame->palette[i], want) << "colour " << i;
  }
  EXPECT_NE(last_frame->palette[1], 0xFFFCFCFCu);
  machine_set_frame_sink(nullptr, nullptr);
}

std::vector<PortAccess> watched;
void watch(const PortAccess* access, void* context) {
  EXPECT_EQ(context, &watched);
  watched.push_back(*access);
}

TEST(Layers, ThePortWatcherSeesEveryAccessWithItsTimeAndTheBeam) {
  reset(CLOCK_VIRTUAL);
  machine_advance_to(position_time(100, 300));
  watched.clear();
  machine_watch_ports(watch, &watched);
  port_out(0x3C4, 0x02);
  const uint8_t mask = port_in(0x3C5);
  const uint8_t status = port_in(0x3DA);  // moves the clock on: seen at the read's own time
  const int64_t after = machine_now_ns();
  machine_watch_ports(nullptr, nullptr);
  port_out(0x3C4, 0x04);
  ASSERT_EQ(watched.size(), 3u);
  const int64_t t = position_time(100, 300);
  const struct {
    uint16_t port;
    uint8_t value;
    bool write;
  } expected[] = {{0x3C4, 0x02, true}, {0x3C5, mask, false}, {0x3DA, status, false}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(watched[i].port, expected[i].port) << i;
    EXPECT_EQ(watched[i].value, expected[i].value) << i;
    EXPECT_EQ(watched[i].write, expected[i].write) << i;
    EXPECT_EQ(watched[i].time_ns, t) << i;
    EXPECT_EQ(watched[i].scanline, 100) << i;
    EXPECT_EQ(watched[i].dot, 300) << i;
  }
  EXPECT_GT(after, t);
  // The handlers' accesses inside an advance are seen at their own times (a tick's EOI).
  watched.clear();
  machine_watch_ports(watch, &watched);
  machine_advance_to(60000000);
  machine_watch_ports(nullptr, nullptr);
  ASSERT_FALSE(watched.empty());
  EXPECT_EQ(watched[0].port, 0x20);
  EXPECT_TRUE(watched[0].write);
  EXPECT_EQ(watched[0].time_ns, 54925402) << "the first tick: 65,536 counts at 1,193,182 Hz";
}

// A device whose word handler counts its calls and does what its byte handlers do.
std::vector<std::string> pair_writes;
int pair_word_calls = 0;
void pair_out(uint16_t port, uint8_t value) {
  pair_writes.push_back(std::to_string(port) + "=" + std::to_string(value));
}
void pair_word_out(uint16_t port, uint16_t value) {
  ++pair_word_calls;
  pair_out(port, static_cast<uint8_t>(value));
  pair_out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

TEST(Layers, AWordWriteIsItsTwoByteWritesWithOrWithoutAWordHandler) {
  const std::vector<std::string> two_bytes = {"768=52", "769=18"};  // 0x1234 at 0x300
  const struct {
    const char* name;
    bool word_handler;
    bool attach_again;  // a byte handler registered after the word handler
    bool watched;
    int word_calls;
  } cases[] = {
      {"no word handler", false, false, false, 0},
      {"a word handler", true, false, false, 1},
      {"its byte handler registered again", true, true, false, 0},
      {"watched", true, false, true, 0},
  };
  for (const auto& c : cases) {
    reset(CLOCK_VIRTUAL);
    port_bus_attach(0x300, 0x301, nullptr, pair_out);
    if (c.word_handler) port_bus_attach16(0x300, pair_word_out);
    if (c.attach_again) port_bus_attach(0x301, 0x301, nullptr, pair_out);
    pair_writes.clear();
    pair_word_calls = 0;
    watched.clear();
    if (c.watched) machine_watch_ports(watch, &watched);
    port_out16(0x300, 0x1234);
    machine_watch_ports(nullptr, nullptr);
    EXPECT_EQ(pair_writes, two_bytes) << c.name;
    EXPECT_EQ(pair_word_calls, c.word_calls) << c.name;
    if (!c.watched) continue;
    ASSERT_EQ(watched.size(), 2u) << c.name;
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(watched[i].port, 0x300 + i);
      EXPECT_EQ(watched[i].value, i == 0 ? 0x34 : 0x12);
      EXPECT_TRUE(watched[i].write);
      EXPECT_EQ(watched[i].time_ns, watched[0].time_ns);
    }
  }
  // At the top of the bus the high byte has no port to go to.
  port_out16(0x3FF, 0x1234);
  reset(CLOCK_VIRTUAL);
}

}  // namespace
