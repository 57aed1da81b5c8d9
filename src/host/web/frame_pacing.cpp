// Pacing of the virtual clock to the wall clock (see frame_pacing.h).
#include "host/web/frame_pacing.h"

namespace {

const double NS_PER_MS = 1e6;

}  // namespace

double pacing_wait_ms(FramePacing* pacing, int64_t t_ns, double now_ms) {
  double t_ms = static_cast<double>(t_ns) / NS_PER_MS;
  if (!pacing->started) {
    pacing->started = true;
    // With a first call at t = 20 ms and wall 1000 ms, the epoch is 980, so a retrace at 34 ms
    // falls due at 1014.
    pacing->epoch_ms = now_ms - t_ms;
    pacing->last_yield_ms = now_ms;
  }
  double due_ms = pacing->epoch_ms + t_ms;
  // A smaller lag keeps the epoch, so overdue retraces return 0 until the clock catches up.
  if (now_ms - due_ms > PACING_BEHIND_LIMIT_MS) {
    pacing->epoch_ms = now_ms - t_ms;
    ++pacing->slips;
    return 0;
  }
  return due_ms > now_ms ? due_ms - now_ms : 0;
}

bool pacing_must_yield(const FramePacing* pacing, double now_ms) {
  return now_ms - pacing->last_yield_ms >= PACING_YIELD_GAP_MS;
}

void pacing_yielded(FramePacing* pacing, double now_ms) { pacing->last_yield_ms = now_ms; }

// The slip count survives; the next pacing_wait_ms sets epoch and last yield anew.
void pacing_restart(FramePacing* pacing) { pacing->started = false; }
