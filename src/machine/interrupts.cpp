// Interrupts of the modelled PC: the vector table, the one interrupt lock behind cli and sti,
// and the interrupt controller with its registered request lines and end of interrupt.
//
// Delivery runs a vector's routine with the interrupt lock held, on whichever thread finds a
// request deliverable and the lock free: the clock thread for ticks, the host's thread for key
// events, the program thread in virtual time or when its own enable releases requests that came
// in while it had interrupts disabled. A thread that finds the lock taken leaves its request
// pending; whoever holds the lock looks again after releasing it, so no request is lost and no
// thread but a key event's sender ever waits for the lock.
//
// The controller keeps a line in service from its delivery until an end of interrupt (a write
// of 0x20, non-specific, or 0x60 + n, specific, to port 0x20); while it is, neither it nor a
// line of lower priority is delivered. A vector without a routine ends its interrupt itself.
#include "machine/interrupts.h"

#include <atomic>
#include <mutex>

#include "machine/pc.h"
#include "machine/port_bus.h"

namespace {

std::atomic<InterruptRoutine> vectors[256];
std::mutex interrupt_lock;
// Nesting depth of disables on this thread (1 while a delivery holds the lock), and the depth
// an enable cannot go below: inside a routine an unmatched enable does nothing, the lock stays
// held until the routine returns.
thread_local int lock_depth = 0;
thread_local int delivery_depth = 0;

// Written at reset only.
IrqSource lines[IRQ_LINES];
int line_count = 0;  // lines 0..line_count-1 may have a source
// The lines in service, bit n for line n.
std::atomic<unsigned> in_service{0};

// The line a delivery would take now, or -1: the first with a request above every line in
// service.
int deliverable_line() {
  const unsigned busy = in_service.load();
  for (int n = 0; n < line_count; ++n) {
    if (busy & (1u << n)) return -1;
    if (lines[n].pending && lines[n].pending()) return n;
  }
  return -1;
}

// Delivers requests until none is deliverable; the lock is held.
void deliver_held() {
  for (int n; (n = deliverable_line()) >= 0;) {
    if (!lines[n].accept()) continue;
    in_service.fetch_or(1u << n);
    InterruptRoutine routine = vectors[IRQ_BASE_VECTOR + n].load();
    if (routine)
      routine();
    else
      in_service.fetch_and(~(1u << n));
    // Returning from the interrupt restores the flag, whatever the routine left.
    lock_depth = 1;
  }
}

void command_port_out(uint16_t, uint8_t value) {
  const unsigned busy = in_service.load();
  if (value == 0x20) {
    // Non-specific: the line of highest priority in service (the lowest bit) ends.
    if (busy) in_service.fetch_and(~(busy & (0u - busy)));
  } else if ((value & 0xF8) == 0x60) {
    in_service.fetch_and(~(1u << (value & 7)));
  }
  // A request that waited for this end goes in now, unless the writer has interrupts disabled
  // (a routine: then when it returns).
  deliver_interrupts(false);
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

void irq_attach(int line, const IrqSource* source) {
  if (line < 0 || line >= IRQ_LINES || !source) return;
  lines[line] = *source;
  if (line >= line_count) line_count = line + 1;
}

void deliver_interrupts(bool wait) {
  if (lock_depth > 0) return;  // delivered when this thread enables interrupts
  while (deliverable_line() >= 0) {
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
  for (IrqSource& s : lines) s = IrqSource{nullptr, nullptr};
  line_count = 0;
  in_service.store(0);
  if (lock_depth > 0) {
    lock_depth = delivery_depth = 0;
    interrupt_lock.unlock();
  }
  port_bus_attach(0x20, 0x20, nullptr, command_port_out);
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
