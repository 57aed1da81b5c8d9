// The frame timer: channel 0 of the interval timer sped up to about 60 Hz, a handler on the
// BIOS user tick hook (vector 0x1C) that counts the ticks, and the ticks between frames.
//
// The BIOS handler of timer interrupt 0 keeps running at the faster rate and calls the hook
// after its own work; the hook only counts. Giving the timer back sets the BIOS rate again
// (count 0xFFFF, about 18.2 Hz) and restores the hook found at install time.
#include "devices/frame_timer.h"

#include <atomic>
#include <cstdint>

#include "devices/extender.h"
#include "machine/pc.h"

std::atomic<int> tick_count{0};
TickRoutine tick_callback = nullptr;
int last_tick_count = 0;
int frame_ticks = 0;

static const int TICK_VECTOR = 0x1C;
static const uint16_t TIMER_COMMAND_PORT = 0x43;
static const uint16_t TIMER_CHANNEL0_PORT = 0x40;
static const uint16_t PIC_COMMAND_PORT = 0x20;
static const uint8_t END_OF_INTERRUPT = 0x20;
// Channel 0, low byte then high byte, mode 6 (run as mode 2, rate generator), binary count.
static const uint8_t TIMER_MODE_RATE = 0x3C;
// The BIOS rate: 1,193,182 / 65,535 = 18.207 Hz. 0 would mean 65,536 to the timer.
static const int BIOS_TIMER_DIVISOR = 0xFFFF;

static VectorRecord saved_tick_vector = {nullptr, 0, 0};
static VectorRecord timer_wrapper = {nullptr, 0, 0};

void timer_handler() {
  cpu_disable_interrupts();
  if (tick_callback) tick_callback();
  tick_count.fetch_add(1, std::memory_order_relaxed);
  port_out(PIC_COMMAND_PORT, END_OF_INTERRUPT);
  cpu_enable_interrupts();
}

// Marks the end of timer_handler's code, for locking it.
static void timer_handler_end() {}

void timer_set_divisor(int count) {
  port_out(TIMER_COMMAND_PORT, TIMER_MODE_RATE);
  port_out(TIMER_CHANNEL0_PORT, static_cast<uint8_t>(count & 0xFF));
  port_out(TIMER_CHANNEL0_PORT, static_cast<uint8_t>((count >> 8) & 0xFF));
}

int ticks_elapsed() {
  const int t = tick_count.load(std::memory_order_relaxed);
  const int d = t - last_tick_count;
  if (d != 0) last_tick_count = t;
  return d;
}

void timer_install(TickRoutine routine, int count) {
  tick_count.store(0, std::memory_order_relaxed);
  tick_callback = routine;

  timer_wrapper.routine = timer_handler;
  timer_wrapper.selector = DPMI_CODE_SELECTOR;
  timer_wrapper.wrapper = 0;

  lock_data(&tick_count, sizeof tick_count);
  lock_data(&tick_callback, sizeof tick_callback);
  lock_code(timer_handler, routine_length(timer_handler, timer_handler_end));
  // A tick routine's extent is unknown here; one page covers a small routine.
  if (routine) lock_code(routine, routine_length(routine, nullptr));

  get_interrupt_vector(TICK_VECTOR, &saved_tick_vector);
  make_interrupt_wrapper(&timer_wrapper);
  set_interrupt_vector(TICK_VECTOR, &timer_wrapper);
  timer_set_divisor(count);

  ticks_elapsed();
}

void timer_remove() {
  timer_set_divisor(BIOS_TIMER_DIVISOR);
  set_interrupt_vector(TICK_VECTOR, &saved_tick_vector);
  free_interrupt_wrapper(&timer_wrapper);
}
