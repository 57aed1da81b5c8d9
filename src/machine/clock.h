// The one clock of the modelled PC and its one event queue (private to the machine): the time
// (real: the host's steady clock since reset; virtual: time that moves only when the program
// waits; paced: virtual time kept in step with the host's clock), the event sources that the
// devices register, the hosts' scheduled events, pause and single frames, and the quit request.
// The clock knows no device: a device registers an event source (when its next event is due,
// and running it), and the clock runs the earliest due event, one at a time, in time order.
//
// One step, "run the earliest due event", serves all three kinds. In virtual and paced time the
// program thread takes the steps in its waits (machine_advance_to); in real time the clock
// thread sleeps until the next event is due and runs it.
#pragma once

#include <cstdint>

#include "machine/machine_types.h"

// A device's timed events as one stream. next_ns gives the time of its next event (INT64_MAX:
// none); it is asked often and must be cheap. run(due_ns, now_ns) runs that event: due_ns is
// what next_ns gave, now_ns the clock's time, later than due_ns only when a real clock runs
// late. After run, next_ns must give a later time. With ends_frame set, a single frame
// (clock_step_frame) ends at this source's events.
struct EventSource {
  int64_t (*next_ns)();
  void (*run)(int64_t due_ns, int64_t now_ns);
  bool ends_frame;
};
// Adds a source, after clock_reset and before the clock runs. Events due at the same time run
// in the order their sources were added; the hosts' scheduled events come after all of them.
// At most 8 sources; false when full.
bool clock_add_source(const EventSource* source);

// Time 0 of the given kind, no sources, no host events, no pause, no quit. The clock thread
// must be stopped.
void clock_reset(ClockKind kind);
ClockKind clock_kind();
// True for virtual and paced time: the program thread moves the clock in its waits.
bool clock_is_virtual();
bool clock_is_paced();
// True in real time, where events (interrupts, retraces and their scan-out) run on the clock
// thread while the program runs: what a device asks before it lets another thread's reads of
// its state race with the program's writes.
bool clock_events_on_own_thread();
int64_t clock_now_ns();

// A host event: fn(context) runs when the clock reaches at_ns, after the device events due
// then. Same-time host events run in the order scheduled. At most 4096 pending; false when
// full. Any thread.
bool clock_schedule(int64_t at_ns, HostEvent fn, void* context);

// Virtual time: runs everything due up to and including time t, in time order, and sets the
// clock to t. Times before the present are ignored. Only the program thread may call it: the
// program's waits (a poll of Input Status 1, cpu_idle, console_wait_key) step the clock
// through it.
void machine_advance_to(int64_t t_ns);
// Time of the next event due (a device's or a host's).
int64_t machine_next_event_ns();
// Virtual and paced time: one step of an idle wait, to the next event. A paced step ends at the
// next whole millisecond at the latest, where a key taken in meanwhile is due: so the wait
// sees a key at its own time, as a virtual wait that knew of it beforehand does.
void clock_idle_step();
// The program polled a device whose answer stays the same until machine time t (from a port
// read, through the port bus): virtual time runs on to t; real time sleeps until t when that
// is worth it (and while paused until the pause ends), so that a poll does not spin.
void clock_poll_until(int64_t t_ns);

// Real time: the clock thread. Starting stops a running one first; stopping a stopped clock
// does nothing; from the clock thread itself (a frame sink) the thread only ends.
void clock_start_thread();
void clock_stop_thread();
// Tells a sleeping clock thread that a source's next event time has changed. Any thread.
void clock_wake();
// True on the clock thread (whose frame sink must not stop the clock and wait for itself).
bool clock_on_clock_thread();

// Real and paced time: pause and single frames (machine.h). clock_paused is true while time
// is held, a single frame under way excluded; clock_pause_or_step includes it.
void clock_set_paused(bool paused);
bool clock_paused();
bool clock_pause_or_step();
void clock_step_frame();

// Paced time: a key event from the host (key -1: release every held key), taken in at the next
// whole millisecond of machine time after the host's clock and the clock's present, and then
// handed to the input routine on the program thread. Up to 256 wait to be taken in; more are
// lost, like keys beyond a full keyboard buffer.
typedef void (*PacedInput)(int key, bool down);
void clock_set_paced_input(PacedInput apply);
void clock_queue_key(int key, bool down);

// The orderly quit (machine_request_quit): a flag that any thread sets and every layer reads.
void clock_request_quit();
bool clock_quit_requested();
