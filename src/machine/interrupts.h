// Interrupt delivery of the modelled PC (private to the machine): the vector table, the one
// interrupt lock behind cli/sti, and the requests of the timer (IRQ 0) and the keyboard
// controller (IRQ 1) waiting to be delivered.
#pragma once

#include "machine/dpmi.h"

// Vectors of the two interrupt requests the machine raises.
const int IRQ0_VECTOR = 0x08;
const int IRQ1_VECTOR = 0x09;

InterruptRoutine interrupt_vector(int vector);
void set_interrupt_vector(int vector, InterruptRoutine routine);

// Marks the timer's interrupt request; the keyboard's request is its controller's byte queue.
void raise_timer_interrupt();

// Delivers every pending request whose turn it is, if the calling thread may: not while it
// has interrupts disabled itself (they are delivered at its enable). With wait, blocks until
// the interrupt lock is free; without, leaves the work to whoever holds the lock.
void deliver_interrupts(bool wait);

// Clears the vectors, pending requests and the calling thread's interrupt lock.
void interrupts_reset();
