// The browser host's pacing: the machine runs on its virtual clock, and the host holds each
// retrace back until the wall clock reaches it, so the demo runs at 70.09 frames a second,
// neither faster nor slower. Pure arithmetic on the two clocks, no browser calls.
#pragma once

#include <cstdint>

// A retrace later than this behind the wall clock (the tab was hidden, the machine is too
// slow) moves the clocks' offset instead: the time lost is not made up by running fast.
const double PACING_BEHIND_LIMIT_MS = 100.0;
// While the program runs behind and nothing has to wait, the host still yields to the browser
// this often, so that the page keeps answering.
const double PACING_YIELD_GAP_MS = 50.0;

struct FramePacing {
  bool started = false;
  double epoch_ms = 0;       // wall time at which machine time 0 is due
  double last_yield_ms = 0;  // wall time of the last yield to the browser
  uint64_t slips = 0;        // times the offset moved because the machine fell behind
};

// How long, in milliseconds, to wait before what happens at machine time t_ns is due, the wall
// clock showing now_ms; 0 when it is due or overdue. The first call makes t_ns due at once.
double pacing_wait_ms(FramePacing* pacing, int64_t t_ns, double now_ms);

// Whether the host should yield to the browser although nothing has to wait.
bool pacing_must_yield(const FramePacing* pacing, double now_ms);
// Notes a yield (or a wait) that ended at now_ms.
void pacing_yielded(FramePacing* pacing, double now_ms);

// The machine was paused (its clock stood still while the wall clock ran on): the next call of
// pacing_wait_ms makes its time due at once again, as the first did. The pause is not a slip
// and is not made up by running fast.
void pacing_restart(FramePacing* pacing);
