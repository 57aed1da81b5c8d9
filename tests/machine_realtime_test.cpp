// Tests of the modelled PC in real time: ticks and frames come from the clock thread while
// the program thread draws, flips pages under cli/sti and polls the retrace, and key events
// come from a third thread; key waits wake for a key or a quit from another thread; pause and
// single frames hold the real clock and the paced one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "machine/dpmi.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/runtime.h"

namespace {

std::atomic<int> ticks{0};
std::atomic<int> key_bytes{0};

void tick_handler() {
  cpu_disable_interrupts();
  ticks.fetch_add(1);
  port_out(0x20, 0x20);
  cpu_enable_interrupts();
}

void keyboard_handler() {
  cpu_disable_interrupts();
  port_in(0x60);
  uint8_t b = port_in(0x61);
  port_out(0x61, b | 0x82);
  port_out(0x61, (b | 0x82) & 0x7F);
  key_bytes.fetch_add(1);
  port_out(0x20, 0x20);
  cpu_enable_interrupts();
}

struct FrameCount {
  std::atomic<int> frames{0};
  std::atomic<bool> numbers_rise{true};
  uint64_t last = 0;  // clock thread only
  std::atomic<int64_t> last_at{0};  // the machine's time when the last frame reached the sink
};

void count_frame(const ScanFrame* f, void* context) {
  FrameCount* c = static_cast<FrameCount*>(context);
  if (c->frames.load() > 0 && f->number <= c->last) c->numbers_rise.store(false);
  c->last = f->number;
  c->last_at.store(machine_now_ns());
  c->frames.fetch_add(1);
}

void start_real_machine() {
  MachineConfig config;
  config.clock = CLOCK_REAL;
  machine_reset(&config);
}

TEST(RealTime, ClockThreadDeliversTicksAndFramesWhileTheProgramRuns) {
  start_real_machine();
  ticks = 0;
  key_bytes = 0;
  FrameCount count;
  machine_set_frame_sink(count_frame, &count);
  dpmi_set_vector(0x1C, tick_handler);
  dpmi_set_vector(0x09, keyboard_handler);
  RealModeRegisters r = {};
  r.eax = 0x13;
  dpmi_real_mode_interrupt(0x10, &r);
  port_out(0x43, 0x3C);
  port_out(0x40, 19886 & 0xFF);
  port_out(0x40, 19886 >> 8);
  machine_start_clock();

  std::thread typist([] {
    for (int i = 0; i < 40; ++i) {
      machine_key_event(KEY_UP, i % 2 == 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  // The frame protocol of the program: retrace, draw the hidden page, display enable, flip.
  int drawn = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < end) {
    while (!(port_in(0x3DA) & 0x08)) {
    }
    uint32_t page = drawn % 2 ? 0xA8000 : 0xA0000;
    port_out(0x3C4, 0x02);
    port_out(0x3C5, 0x0F);
    for (uint32_t i = 0; i < 8000; ++i) mem_store32(page + 4 * i, 0x01010101u * (drawn & 0xFF));
    while (port_in(0x3DA) & 0x01) {
    }
    cpu_disable_interrupts();
    port_out(0x3D4, 0x0D);
    port_out(0x3D5, 0x00);
    port_out(0x3D4, 0x0C);
    port_out(0x3D5, drawn % 2 ? 0x80 : 0x00);
    cpu_enable_interrupts();
    ++drawn;
  }
  typist.join();
  machine_stop_clock();
  machine_set_frame_sink(nullptr, nullptr);

  // 0.3 s: about 18 ticks and 21 retraces; wide bounds for loaded or instrumented hosts.
  EXPECT_GE(ticks.load(), 8);
  EXPECT_LE(ticks.load(), 30);
  EXPECT_GE(count.frames.load(), 8);
  EXPECT_LE(count.frames.load(), 30);
  EXPECT_TRUE(count.numbers_rise.load());
  EXPECT_GE(drawn, 4);
  EXPECT_EQ(key_bytes.load(), 80) << "40 events of two bytes each";
}

TEST(RealTime, KeyWaitWakesForAKeyAndForAQuit) {
  start_real_machine();
  machine_start_clock();
  std::thread typist([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    machine_key_event(KEY_I, true);
    machine_key_event(KEY_I, false);
  });
  EXPECT_EQ(console_wait_key(), 'i');
  typist.join();
  std::thread closer([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    machine_request_quit();
  });
  EXPECT_EQ(console_wait_key(), 27);
  closer.join();
  machine_stop_clock();
  machine_reset(nullptr);
}

}  // namespace

namespace {

TEST(RealTime, PauseHoldsTheClockAndAStepRunsToTheNextRetraceOnly) {
  start_real_machine();
  FrameCount count;
  machine_set_frame_sink(count_frame, &count);
  ticks = 0;
  dpmi_set_vector(0x1C, tick_handler);
  machine_start_clock();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  machine_set_paused(true);
  EXPECT_TRUE(machine_paused());
  const int64_t held = machine_now_ns();
  const int frames = count.frames.load(), ticks_then = ticks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(held, machine_now_ns()) << "the clock moved while paused";
  EXPECT_EQ(frames, count.frames.load()) << "retraces while paused";
  EXPECT_EQ(ticks_then, ticks.load()) << "timer ticks while paused";

  // Each step: exactly one more retrace, and the clock held again at it.
  for (int step = 1; step <= 3; ++step) {
    machine_step_frame();
    machine_step_frame();  // while one runs, a second does nothing
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(frames + step, count.frames.load()) << "step " << step;
    EXPECT_TRUE(machine_paused());
    // Held right at the retrace the step ran (however late a loaded machine let the clock
    // thread run it): a clock left running would have gone on by the 110 ms slept meanwhile.
    int64_t at = machine_now_ns();
    EXPECT_GE(at, count.last_at.load()) << "step " << step;
    EXPECT_LT(at - count.last_at.load(), VGA_FRAME_NS) << "step " << step;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(at, machine_now_ns());
  }

  // Resumed, time goes on from where it stood: the pause is left out.
  machine_set_paused(false);
  EXPECT_FALSE(machine_paused());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int64_t ran = machine_now_ns() - held;
  EXPECT_GT(ran, 90000000);
  EXPECT_LT(ran, 4 * VGA_FRAME_NS + 300000000) << "the paused time was counted";
  EXPECT_GT(count.frames.load(), frames + 3);
  EXPECT_TRUE(count.numbers_rise.load());

  // A quit (the window closed) ends a pause, so that the program can see its Escape.
  machine_set_paused(true);
  const int64_t quit_at = machine_now_ns();
  machine_request_quit();
  EXPECT_FALSE(machine_paused());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_GT(machine_now_ns() - quit_at, 30000000) << "the clock stayed held after the quit";
  machine_stop_clock();
  machine_set_frame_sink(nullptr, nullptr);
  machine_reset(nullptr);
}

// A program polling Input Status 1 while paused (its retrace wait) is held in the poll until
// the pause ends: a few reads in a fifth of a second, where a poll that slept a millisecond a
// read made one a millisecond and kept the paused window awake.
TEST(RealTime, ARetraceWaitWhilePausedIsHeldUntilThePauseEnds) {
  start_real_machine();
  machine_start_clock();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  machine_set_paused(true);
  std::atomic<int> reads{0};
  std::atomic<bool> stop{false};
  std::thread program([&] {
    while (!stop.load()) {
      port_in(0x3DA);
      reads.fetch_add(1);
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const int paused_reads = reads.load();
  EXPECT_LT(paused_reads, 40) << "the poll woke while nothing could change";
  machine_set_paused(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_GT(reads.load(), paused_reads + 20) << "the poll stayed held after the pause";
  stop.store(true);
  program.join();
  machine_stop_clock();
  machine_reset(nullptr);
}

// The paced clock (the window's --record-keys): the program thread moves virtual time and is
// held by a pause at its next event; a single frame lets it run to the next retrace.
// (How the paused time is left out is not seen here: a paced clock far behind the host's
// catches up at once anyway.)
TEST(PacedTime, PauseHoldsTheProgramAndAStepRunsToTheNextRetraceOnly) {
  MachineConfig config;
  config.clock = CLOCK_PACED;
  machine_reset(&config);
  FrameCount count;
  machine_set_frame_sink(count_frame, &count);
  std::atomic<bool> done{false};
  std::thread program([&done] {
    while (!done.load()) machine_run_until(machine_now_ns() + 1000000);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  machine_set_paused(true);
  EXPECT_TRUE(machine_paused());
  // The program finishes the event it may be running (on a loaded machine it may be held up
  // in it for a while) and waits at its next one.
  const int paused_frames = count.frames.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const int64_t held = machine_now_ns();
  const int frames = count.frames.load();
  EXPECT_LE(frames - paused_frames, 1) << "more than the retrace under way when paused";
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(held, machine_now_ns()) << "the program went on while paused";
  EXPECT_EQ(frames, count.frames.load()) << "retraces while paused";

  machine_step_frame();
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(frames + 1, count.frames.load());
  EXPECT_TRUE(machine_paused());
  EXPECT_LT(machine_now_ns() - held, 2 * VGA_FRAME_NS);

  // Resumed, the program goes on.
  const int stepped_frames = count.frames.load();
  machine_set_paused(false);
  EXPECT_FALSE(machine_paused());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_GT(count.frames.load(), stepped_frames) << "no retrace after the pause ended";
  done.store(true);
  program.join();
  machine_set_frame_sink(nullptr, nullptr);
  machine_reset(nullptr);
}

}  // namespace
