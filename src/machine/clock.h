// The one clock of the modelled PC (private to the machine): real (the host's steady clock
// since reset) or virtual (time that moves only when the program waits). It orders the three
// kinds of events: timer ticks, retrace starts and the hosts' scheduled events. In real time a
// clock thread sleeps until the next tick or retrace and runs it; in virtual time the program
// thread runs them as its waits move the clock forward (machine_advance_to).
#pragma once

#include <cstdint>

#include "machine/machine.h"

bool clock_is_virtual();
int64_t clock_now_ns();

// Time 0 of the given kind, no host events pending. The clock thread must be stopped.
void clock_reset(ClockKind kind);

// Tells a sleeping clock thread that a device's next event time has changed.
void clock_wake();

// True on the clock thread (whose frame sink must not stop the clock and wait for itself).
bool clock_on_clock_thread();

// Virtual time: runs everything due up to and including time t (timer interrupts, retraces
// with their scan-out, scheduled host events), in time order, and sets the clock to t. Times
// before the present are ignored. Only the program thread may call it: the program's waits
// (a read of Input Status 1, cpu_idle, console_wait_key) step the clock through it.
void machine_advance_to(int64_t t_ns);
// Time of the next thing due (timer interrupt, retrace start, host event) after now.
int64_t machine_next_event_ns();
