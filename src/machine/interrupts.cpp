// Interrupt delivery of the modelled PC: the vector table, the one interrupt lock behind cli
// and sti, and the delivery of the timer's and the keyboard's requests.
//
// Delivery runs a vector's routine with the interrupt lock held, on whichever thread finds a
// request pending and the lock free: the clock thread for ticks, the host's thread for key
// events, the program thread in virtual time or when its own enable releases requests that came
// in while it had interrupts disabled. A thread that finds the lock taken leaves its request
// pending; whoever holds the lock looks again after releasing it, so no request is lost and no
// thread but a key event's sender ever waits for the lock.
#include "machine/interrupts.h"

#include <atomic>
#include <mutex>

#include "machine/keyboard_controller.h"
#include "machine/pc.h"

namespace {

std::atomic<InterruptRoutine> vectors[256];
std::mutex interrupt_lock;
// Nesting depth of disables on this thread (1 while a delivery holds the lock), and the depth
// an enable cannot go below: inside a routine an unmatched enable does nothing, the lock stays
// held until the routine returns.
thread_local int lock_depth = 0;
thread_local int delivery_depth = 0;

// The timer's request; like the interrupt controller's request bit, ticks that come while one
// is pending merge into it.
std::atomic<bool> timer_request{false};

bool request_pending() { return timer_request.load() || keyboard_byte_waiting(); }

void run_vector(int vector) {
  InterruptRoutine routine = vectors[vector].load();
  if (routine) routine();
}

// Delivers requests until none is left; the lock is held. The timer has priority.
void deliver_held() {
  for (;;) {
    if (timer_request.exchange(false)) {
      run_vector(IRQ0_VECTOR);
    } else if (keyboard_take_byte()) {
      run_vector(IRQ1_VECTOR);
    } else {
      return;
    }
    // Returning from the interrupt restores the flag, whatever the routine left.
    lock_depth = 1;
  }
}

}  // namespace

InterruptRoutine interrupt_vector(int vector) {
  if (vector < 0 || vector > 255) return nullptr;
  return vectors[vector].load();
}

void set_interrupt_vector(int vector, InterruptRoutine routine) {
  if (vector < 0 || vector > 255) return;
  vectors[vector].store(routine);
}

void raise_timer_interrupt() { timer_request.store(true); }

void deliver_interrupts(bool wait) {
  if (lock_depth > 0) return;  // delivered when this thread enables interrupts
  while (request_pending()) {
    if (wait) {
      interrupt_lock.lock();
    } else if (!interrupt_lock.try_lock()) {
      return;  // the holder looks again after releasing the lock
    }
    lock_depth = delivery_depth = 1;
    deliver_held();
    lock_depth = delivery_depth = 0;
    interrupt_lock.unlock();
  }
}

void interrupts_reset() {
  for (auto& v : vectors) v.store(nullptr);
  timer_request.store(false);
  if (lock_depth > 0) {
    lock_depth = delivery_depth = 0;
    interrupt_lock.unlock();
  }
}

void cpu_disable_interrupts() {
  if (lock_depth++ == 0) interrupt_lock.lock();
}

void cpu_enable_interrupts() {
  if (lock_depth <= delivery_depth) return;  // no disable to match
  if (--lock_depth == 0) {
    interrupt_lock.unlock();
    deliver_interrupts(false);
  }
}
