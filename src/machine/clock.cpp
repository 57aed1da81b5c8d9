// The one clock of the modelled PC: the time, the registered event sources and the hosts'
// events, the one step that runs the earliest due event, the clock thread of real time, the
// pacing of paced time, pause and single frames.
//
// Locks: queue_mutex guards the host events, the paced key queue and the sleeps of the clock
// thread and of a paced wait (one condition variable wakes both). event_mutex is held by the
// clock thread while it runs an event, and by a pause as it is taken, so that a pause, once
// taken, lets no event that was under way finish after it. pause_mutex orders the changes of
// pause and single frames, so that a step asked for while an event runs does not wait for it.
// Everything else is an atomic or belongs to the program thread.
#include "machine/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "machine/pc.h"

namespace {

std::atomic<int> kind{CLOCK_VIRTUAL};
std::atomic<int64_t> virtual_now{0};
std::atomic<int64_t> real_epoch{0};  // steady-clock nanoseconds at reset
std::atomic<bool> quit_requested{false};

int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The registered sources; written at reset only, while no event runs.
const int SOURCE_LIMIT = 8;
EventSource sources[SOURCE_LIMIT];
int source_count = 0;

std::mutex queue_mutex;
std::condition_variable queue_wake;

// Host events: a binary heap ordered by time, then by the order scheduled.
const int HOST_EVENT_LIMIT = 4096;
struct PendingEvent {
  int64_t at_ns;
  uint64_t order;
  HostEvent fn;
  void* context;
};
PendingEvent host_events[HOST_EVENT_LIMIT];
int host_event_count = 0;
uint64_t host_event_order = 0;

bool earlier(const PendingEvent& a, const PendingEvent& b) {
  return a.at_ns != b.at_ns ? a.at_ns < b.at_ns : a.order < b.order;
}

// The earliest pending host event's time (INT64_MAX: none), kept beside the heap whenever it
// changes, so that the many looks at the next event take no lock.
std::atomic<int64_t> earliest_host_event{INT64_MAX};

void note_earliest_host_event() {
  earliest_host_event.store(host_event_count ? host_events[0].at_ns : INT64_MAX,
                            std::memory_order_release);
}

// Removes the earliest host event if it is due by t.
bool take_host_event(int64_t t, PendingEvent* out) {
  std::lock_guard<std::mutex> hold(queue_mutex);
  if (!host_event_count || host_events[0].at_ns > t) return false;
  *out = host_events[0];
  host_events[0] = host_events[--host_event_count];
  for (int i = 0;;) {
    int l = 2 * i + 1, r = l + 1, m = i;
    if (l < host_event_count && earlier(host_events[l], host_events[m])) m = l;
    if (r < host_event_count && earlier(host_events[r], host_events[m])) m = r;
    if (m == i) break;
    std::swap(host_events[i], host_events[m]);
    i = m;
  }
  note_earliest_host_event();
  return true;
}

// The earliest due event: its time and its source (HOST_SOURCE for a host event). Among
// events at the same time the source added first wins; host events come last.
const int HOST_SOURCE = SOURCE_LIMIT;
struct Due {
  int64_t at;
  int source;
};

Due earliest() {
  Due d = {earliest_host_event.load(std::memory_order_acquire), HOST_SOURCE};
  for (int i = source_count - 1; i >= 0; --i) {
    const int64_t t = sources[i].next_ns();
    if (t <= d.at) d = Due{t, i};
  }
  return d;
}

// The one step: runs the event found due, with the clock at now.
void run_due(Due d, int64_t now) {
  if (d.source != HOST_SOURCE) {
    sources[d.source].run(d.at, now);
    return;
  }
  PendingEvent e;
  if (take_host_event(d.at, &e)) e.fn(e.context);
}

bool ends_frame(Due d) { return d.source != HOST_SOURCE && sources[d.source].ends_frame; }

// Pause: while paused_now is set the time is held at paused_at (INT64_MAX for the moment it is
// being taken, when readers still see the running time). step_until is the start of the frame
// source's event that ends a single frame, -1 when none is being run.
std::mutex event_mutex;
std::mutex pause_mutex;
std::atomic<bool> paused_now{false};
std::atomic<int64_t> paused_at{0};
std::atomic<int64_t> step_until{-1};

void hold_time() {
  if (paused_now.load()) return;
  paused_at.store(INT64_MAX);
  paused_now.store(true);
  paused_at.store(steady_ns() - real_epoch.load());
}

void release_time() {
  if (!paused_now.load()) return;
  real_epoch.store(steady_ns() - paused_at.load());
  paused_now.store(false);
}

// After the event of a frame-ending source at t ran: a single frame ends here.
void end_single_frame(int64_t t) {
  if (step_until.load() < 0 || t < step_until.load()) return;
  std::lock_guard<std::mutex> hold(pause_mutex);
  step_until.store(-1);
  hold_time();
}

// The time of the next frame-ending event.
int64_t next_frame_end_ns() {
  int64_t t = INT64_MAX;
  for (int i = 0; i < source_count; ++i)
    if (sources[i].ends_frame) t = std::min(t, sources[i].next_ns());
  return t;
}

// Paced time: key events from the host wait in the queue until the program thread takes them
// in; each then becomes a host event that carries the key in its context.
const int64_t NS_PER_MS = 1000000;
const int64_t PACE_CATCH_UP_LIMIT_NS = 100000000;
struct QueuedKey {
  int key;  // -1: release all
  bool down;
};
const int KEY_QUEUE_SIZE = 256;
QueuedKey key_queue[KEY_QUEUE_SIZE];
int key_queue_count = 0;
PacedInput paced_input = nullptr;

void* key_context(QueuedKey k) {
  return reinterpret_cast<void*>(static_cast<intptr_t>((k.key + 1) * 2 + (k.down ? 1 : 0)));
}

void apply_queued_key(void* context) {
  const intptr_t code = reinterpret_cast<intptr_t>(context);
  if (paced_input) paced_input(static_cast<int>(code / 2 - 1), code % 2 != 0);
}

// Takes in the keys queued since the last look, at the next whole millisecond after both the
// host's clock and the machine's; true when there were any.
bool take_in_keys() {
  QueuedKey taken[KEY_QUEUE_SIZE];
  int count;
  {
    std::lock_guard<std::mutex> hold(queue_mutex);
    count = key_queue_count;
    for (int i = 0; i < count; ++i) taken[i] = key_queue[i];
    key_queue_count = 0;
  }
  if (count == 0) return false;
  int64_t host = steady_ns() - real_epoch.load();
  int64_t at = std::max((host + NS_PER_MS - 1) / NS_PER_MS, virtual_now.load() / NS_PER_MS + 1) *
               NS_PER_MS;
  for (int i = 0; i < count; ++i) clock_schedule(at, apply_queued_key, key_context(taken[i]));
  return true;
}

// Waits until the host's clock reaches machine time t, taking in keys meanwhile; false when
// keys were taken in (the next event may have changed).
bool pace_until(int64_t t) {
  for (;;) {
    if (paused_now.load()) {
      // Paused: the host's clock is held (hold_time), and keys wait in the queue until the
      // pause ends or a single frame starts.
      std::unique_lock<std::mutex> hold(queue_mutex);
      queue_wake.wait(hold, [] { return !paused_now.load(); });
      continue;
    }
    if (take_in_keys()) return false;
    int64_t host = steady_ns() - real_epoch.load();
    if (host >= t) {
      // Far behind: move the start so that the host's clock is where the machine's is.
      if (host - t > PACE_CATCH_UP_LIMIT_NS) real_epoch.fetch_add(host - t);
      return true;
    }
    std::unique_lock<std::mutex> hold(queue_mutex);
    if (key_queue_count) continue;
    auto deadline =
        std::chrono::steady_clock::time_point(std::chrono::nanoseconds(real_epoch.load() + t));
    queue_wake.wait_until(hold, deadline,
                          [] { return key_queue_count > 0 || paused_now.load(); });
  }
}

// The clock thread of real time.
std::thread clock_thread;
std::atomic<std::thread::id> clock_thread_id;
bool stop_requested = false;  // with queue_mutex
bool woken = false;           // with queue_mutex

void clock_thread_main() {
  std::unique_lock<std::mutex> hold(queue_mutex);
  while (!stop_requested) {
    const Due d = earliest();
    const int64_t now = clock_now_ns();
    if (paused_now.load()) {  // held time: nothing falls due until the pause ends
      woken = false;
      queue_wake.wait(hold, [] { return stop_requested || woken; });
      continue;
    }
    if (d.at > now) {
      woken = false;
      if (d.at == INT64_MAX) {
        queue_wake.wait(hold, [] { return stop_requested || woken; });
      } else {
        auto deadline = std::chrono::steady_clock::time_point(
            std::chrono::nanoseconds(real_epoch.load() + d.at));
        queue_wake.wait_until(hold, deadline, [] { return stop_requested || woken; });
      }
      continue;
    }
    // Events run without the queue's lock: an interrupt routine may write ports that wake this
    // thread or schedule host events, and the program may hold the interrupt lock meanwhile.
    hold.unlock();
    bool ran = false;
    {
      std::lock_guard<std::mutex> busy(event_mutex);
      if (!paused_now.load()) {  // else paused meanwhile: the event waits for the pause to end
        run_due(d, now);
        ran = true;
      }
    }
    if (ran && ends_frame(d)) end_single_frame(d.at);
    hold.lock();
  }
}

void notify_clock() {
  std::lock_guard<std::mutex> hold(queue_mutex);
  woken = true;
  queue_wake.notify_all();
}

}  // namespace

bool clock_add_source(const EventSource* source) {
  if (!source || source_count == SOURCE_LIMIT) return false;
  sources[source_count++] = *source;
  return true;
}

void clock_reset(ClockKind k) {
  paused_now.store(false);
  step_until.store(-1);
  kind.store(k);
  quit_requested.store(false);
  source_count = 0;
  virtual_now.store(0);
  real_epoch.store(steady_ns());
  std::lock_guard<std::mutex> hold(queue_mutex);
  key_queue_count = 0;
  host_event_count = 0;
  host_event_order = 0;
  note_earliest_host_event();
}

ClockKind clock_kind() { return static_cast<ClockKind>(kind.load(std::memory_order_relaxed)); }
bool clock_is_virtual() { return clock_kind() != CLOCK_REAL; }
bool clock_is_paced() { return clock_kind() == CLOCK_PACED; }
bool clock_events_on_own_thread() { return clock_kind() == CLOCK_REAL; }

int64_t clock_now_ns() {
  if (clock_is_virtual()) return virtual_now.load(std::memory_order_relaxed);
  if (paused_now.load()) {
    int64_t at = paused_at.load();
    if (at != INT64_MAX) return at;
  }
  int64_t t = steady_ns() - real_epoch.load();
  // A pause taken meanwhile holds the time at its own reading, which is not earlier than t.
  if (paused_now.load()) t = std::min(t, paused_at.load());
  return t;
}

bool clock_schedule(int64_t at_ns, HostEvent fn, void* context) {
  if (!fn) return false;
  {
    std::lock_guard<std::mutex> hold(queue_mutex);
    if (host_event_count == HOST_EVENT_LIMIT) return false;
    int i = host_event_count++;
    host_events[i] = PendingEvent{at_ns, host_event_order++, fn, context};
    while (i > 0 && earlier(host_events[i], host_events[(i - 1) / 2])) {
      std::swap(host_events[i], host_events[(i - 1) / 2]);
      i = (i - 1) / 2;
    }
    note_earliest_host_event();
    // A sleeping clock thread looks again at its next event.
    woken = true;
    queue_wake.notify_all();
  }
  return true;
}

void machine_advance_to(int64_t t_ns) {
  if (!clock_is_virtual() || t_ns < virtual_now.load()) return;
  const bool paced = clock_is_paced();
  for (;;) {
    const Due d = earliest();
    if (d.at > t_ns) break;
    if (paced && !pace_until(d.at)) continue;
    // Only this thread moves virtual time, and its readers need no more than release order.
    if (d.at > virtual_now.load()) virtual_now.store(d.at, std::memory_order_release);
    run_due(d, d.at);
    if (paced && ends_frame(d)) end_single_frame(d.at);
  }
  if (t_ns > virtual_now.load()) virtual_now.store(t_ns, std::memory_order_release);
}

int64_t machine_next_event_ns() { return earliest().at; }

void clock_idle_step() {
  int64_t next = machine_next_event_ns();
  if (clock_is_paced()) next = std::min(next, (virtual_now.load() / NS_PER_MS + 1) * NS_PER_MS);
  machine_advance_to(next);
}

// Real time: a poll this much shorter than its wait is not worth a sleep.
const int64_t MIN_SLEEP_NS = 100000;
// Real time, paused: the longest a poll waits before it looks at the pause again.
const int PAUSED_POLL_MS = 50;

void clock_poll_until(int64_t t_ns) {
  if (clock_is_virtual()) {
    machine_advance_to(t_ns);
    return;
  }
  if (paused_now.load()) {
    // Nothing changes while paused: the poll waits for the pause to end (a single frame or a
    // quit ends it too, and every end notifies), looking again at the latest after
    // PAUSED_POLL_MS (a sleep of a millisecond a read woke the thread nearly a thousand
    // times a second).
    std::unique_lock<std::mutex> hold(queue_mutex);
    queue_wake.wait_for(hold, std::chrono::milliseconds(PAUSED_POLL_MS),
                        [] { return !paused_now.load(); });
    return;
  }
  const int64_t wait = t_ns - clock_now_ns();
  if (wait > MIN_SLEEP_NS) std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
}

void cpu_idle() {
  if (clock_is_virtual()) {
    clock_idle_step();
  } else {
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

void clock_start_thread() {
  if (clock_is_virtual()) return;
  clock_stop_thread();
  {
    std::lock_guard<std::mutex> hold(queue_mutex);
    stop_requested = false;
  }
  clock_thread = std::thread(clock_thread_main);
  clock_thread_id.store(clock_thread.get_id());
}

void clock_stop_thread() {
  {
    std::lock_guard<std::mutex> hold(queue_mutex);
    stop_requested = true;
    queue_wake.notify_all();
  }
  if (clock_on_clock_thread()) return;  // collected by the next stop or start
  if (clock_thread.joinable()) clock_thread.join();
  clock_thread_id.store(std::thread::id());
}

void clock_wake() {
  if (clock_is_virtual()) return;
  notify_clock();
}

bool clock_on_clock_thread() { return clock_thread_id.load() == std::this_thread::get_id(); }

void clock_set_paused(bool paused) {
  if (clock_kind() == CLOCK_VIRTUAL) return;
  {
    std::lock_guard<std::mutex> hold(pause_mutex);
    std::lock_guard<std::mutex> quiet(event_mutex);
    step_until.store(-1);
    if (paused)
      hold_time();
    else
      release_time();
  }
  notify_clock();  // the clock thread and a paced wait look again
}

bool clock_paused() { return paused_now.load(std::memory_order_relaxed); }

bool clock_pause_or_step() { return paused_now.load() || step_until.load() >= 0; }

void clock_step_frame() {
  if (clock_kind() == CLOCK_VIRTUAL) return;
  {
    std::lock_guard<std::mutex> hold(pause_mutex);
    if (!paused_now.load() || step_until.load() >= 0) return;
    step_until.store(next_frame_end_ns());
    release_time();
  }
  notify_clock();
}

void clock_set_paced_input(PacedInput apply) { paced_input = apply; }

void clock_queue_key(int key, bool down) {
  std::lock_guard<std::mutex> hold(queue_mutex);
  if (key_queue_count == KEY_QUEUE_SIZE) return;  // like a full keyboard buffer: lost
  key_queue[key_queue_count++] = QueuedKey{key, down};
  queue_wake.notify_all();
}

void clock_request_quit() { quit_requested.store(true); }
bool clock_quit_requested() { return quit_requested.load(); }
