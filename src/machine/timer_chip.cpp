// The interval timer (8253/8254) of the modelled PC, channel 0. Whatever the mode byte asks,
// the channel runs as a rate generator: a new count takes effect when its last byte is
// written, the first tick coming one full count later. Channels 1 and 2 and reading the
// counter are not modelled.
#include "machine/timer_chip.h"

#include <atomic>
#include <mutex>

#include "machine/clock.h"
#include "machine/interrupts.h"
#include "machine/port_bus.h"

namespace {

// The program thread writes the ports; in real time the clock thread counts the ticks.
std::mutex timer_mutex;
int count = TIMER_BIOS_COUNT;
int64_t loaded_ns = 0;     // when the count took effect
int64_t ticks_counted = 0; // ticks given since then

// Access mode of channel 0 from its mode byte: which byte the next write to port 0x40 is.
enum ByteState { LOW_THEN_HIGH, HIGH_AFTER_LOW, LOW_ONLY, HIGH_ONLY };
ByteState byte_state = LOW_THEN_HIGH;
int pending_low = 0;

// The interrupt request; like the controller's request bit, ticks that come while one is
// pending merge into it.
std::atomic<bool> request{false};
void (*tick_hook)() = nullptr;  // set at reset, before the clock thread runs

// A tick this far overdue means the process was stopped; the timer skips what it missed.
const int64_t TICK_CATCH_UP_LIMIT_NS = 100000000;

// Nanoseconds that n input clocks take, rounded up (so a tick never comes early).
int64_t input_clocks_ns(int64_t n) {
  return n / TIMER_INPUT_HZ * 1000000000 + (n % TIMER_INPUT_HZ * 1000000000 + TIMER_INPUT_HZ - 1) / TIMER_INPUT_HZ;
}

// The time of the next tick, kept beside the count, its load time and the ticks whenever they
// change (with the lock held), so that the clock's many looks at it take no lock.
std::atomic<int64_t> next_tick_ns{input_clocks_ns(TIMER_BIOS_COUNT)};

// With the lock held.
void note_next_tick() {
  next_tick_ns.store(loaded_ns + input_clocks_ns((ticks_counted + 1) * count),
                     std::memory_order_release);
}

void load_count(int value) {
  {
    std::lock_guard<std::mutex> hold(timer_mutex);
    count = value == 0 ? 65536 : value;
    loaded_ns = clock_now_ns();
    ticks_counted = 0;
    note_next_tick();
  }
  clock_wake();
}

// Skips the ticks due by t (a real clock that fell far behind).
void skip_to(int64_t t_ns) {
  std::lock_guard<std::mutex> hold(timer_mutex);
  while (loaded_ns + input_clocks_ns((ticks_counted + 1) * count) <= t_ns) {
    // Jump by whole seconds' worth first, then tick by tick.
    int64_t behind = t_ns - loaded_ns - input_clocks_ns(ticks_counted * count);
    int64_t skip = behind / 1000000000 * TIMER_INPUT_HZ / count;
    ticks_counted += skip > 1 ? skip - 1 : 1;
  }
  note_next_tick();
}

int64_t next_tick() { return next_tick_ns.load(std::memory_order_acquire); }

void run_tick(int64_t due_ns, int64_t now_ns) {
  if (now_ns - due_ns > TICK_CATCH_UP_LIMIT_NS) {
    skip_to(now_ns);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(timer_mutex);
    ++ticks_counted;
    note_next_tick();
  }
  request.store(true);
  if (tick_hook) tick_hook();
  deliver_interrupts(false);
}

bool request_pending() { return request.load(); }
bool accept_request() { return request.exchange(false); }

void port_write(uint16_t port, uint8_t value) {
  if (port == 0x43) {
    if ((value >> 6) != 0) return;  // another channel
    switch ((value >> 4) & 3) {
      case 0: return;  // counter latch: reading the counter is not modelled
      case 1: byte_state = LOW_ONLY; return;
      case 2: byte_state = HIGH_ONLY; return;
      case 3: byte_state = LOW_THEN_HIGH; return;
    }
  }
  if (port != 0x40) return;
  switch (byte_state) {
    case LOW_THEN_HIGH:
      pending_low = value;
      byte_state = HIGH_AFTER_LOW;
      return;
    case HIGH_AFTER_LOW:
      byte_state = LOW_THEN_HIGH;
      load_count(pending_low | value << 8);
      return;
    case LOW_ONLY: load_count(value); return;
    case HIGH_ONLY: load_count(value << 8); return;
  }
}

}  // namespace

void timer_chip_attach(const MachineConfig*) {
  {
    std::lock_guard<std::mutex> hold(timer_mutex);
    count = TIMER_BIOS_COUNT;
    loaded_ns = 0;
    ticks_counted = 0;
    note_next_tick();
    byte_state = LOW_THEN_HIGH;
    pending_low = 0;
  }
  request.store(false);
  port_bus_attach(0x40, 0x43, nullptr, port_write);
  const EventSource ticks = {next_tick, run_tick, false};
  clock_add_source(&ticks);
  const IrqSource irq = {request_pending, accept_request};
  irq_attach(0, &irq);
}

int timer_count() {
  std::lock_guard<std::mutex> hold(timer_mutex);
  return count;
}

void timer_set_tick_hook(void (*hook)()) { tick_hook = hook; }
