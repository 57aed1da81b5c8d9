// Interrupts of the modelled PC (private to the machine): the vector table, the one interrupt
// lock behind cli/sti, and the interrupt controller: eight request lines, each fed by a
// registered IRQ source, delivered by priority (line 0 first) to vectors 8..15, each line held
// in service from its delivery until the routine's end of interrupt (port 0x20).
#pragma once

#include "machine/program_types.h"

const int IRQ_LINES = 8;
const int IRQ_BASE_VECTOR = 0x08;  // line n goes to vector 8 + n

InterruptRoutine interrupt_vector(int vector);
void set_interrupt_vector(int vector, InterruptRoutine routine);

// A device's request line. pending() is true while the device has a request; accept() takes
// it as the controller delivers it (false when it was gone meanwhile), doing what the device
// does at that moment (the keyboard controller moves its next byte into the data port). Both
// run on whichever thread delivers. At reset only; a line has at most one source.
struct IrqSource {
  bool (*pending)();
  bool (*accept)();
};
void irq_attach(int line, const IrqSource* source);

// Delivers every pending request whose turn it is, if the calling thread may: not while it
// has interrupts disabled itself (they are delivered at its enable). With wait, blocks until
// the interrupt lock is free; without, leaves the work to whoever holds the lock. A request
// waits while its line, or one of higher priority, is in service.
void deliver_interrupts(bool wait);

// Clears the vectors, the sources, the lines in service and the calling thread's interrupt
// lock, and registers the controller's command port (0x20).
void interrupts_reset();
