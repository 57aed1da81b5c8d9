// The one clock of the modelled PC: the time, the events that fall due (timer ticks, retrace
// starts, host events), the clock thread of real time and the advance of virtual time.
#include "machine/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "machine/interrupts.h"
#include "machine/keyboard_controller.h"
#include "machine/pc.h"
#include "machine/timer_chip.h"
#include "machine/vga.h"

namespace {

std::atomic<bool> virtual_clock{true};
std::atomic<bool> paced_clock{false};
std::atomic<int64_t> virtual_now{0};
std::atomic<int64_t> real_epoch{0};  // steady-clock nanoseconds at reset

// Pause of real time: while paused_now is set the time is held at paused_at (INT64_MAX for
// the moment it is being taken, when readers still see the running time). step_until is the
// retrace start that ends a single frame, -1 when none is being run.
std::mutex pause_mutex;  // orders the changes of pause and step, not the readers
// Held by the clock thread while it runs an event, so that a pause, once taken, lets no event
// that was under way finish after it.
std::mutex event_mutex;
std::atomic<bool> paused_now{false};
std::atomic<int64_t> paused_at{0};
std::atomic<int64_t> step_until{-1};

int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Host events of virtual time: a binary heap ordered by time, then by the order scheduled.
const int HOST_EVENT_LIMIT = 4096;
struct PendingEvent {
  int64_t at_ns;
  uint64_t order;
  HostEvent fn;
  void* context;
};
std::mutex host_event_mutex;
PendingEvent host_events[HOST_EVENT_LIMIT];
int host_event_count = 0;
uint64_t host_event_order = 0;

bool earlier(const PendingEvent& a, const PendingEvent& b) {
  return a.at_ns != b.at_ns ? a.at_ns < b.at_ns : a.order < b.order;
}

// The earliest pending host event's time (INT64_MAX: none), kept beside the heap whenever it
// changes, so that the program's many status reads find it without taking the lock.
std::atomic<int64_t> earliest_host_event{INT64_MAX};

void note_earliest_host_event() {
  earliest_host_event.store(host_event_count ? host_events[0].at_ns : INT64_MAX,
                            std::memory_order_release);
}

int64_t next_host_event_ns() { return earliest_host_event.load(std::memory_order_acquire); }

// Removes the earliest host event if it is due by t.
bool take_host_event(int64_t t, PendingEvent* out) {
  std::lock_guard<std::mutex> hold(host_event_mutex);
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

// Paced time: key events from the host wait here until the program thread takes them in.
const int64_t NS_PER_MS = 1000000;
const int64_t PACE_CATCH_UP_LIMIT_NS = 100000000;
struct QueuedKey {
  int key;  // -1: release all
  bool down;
};
const int KEY_QUEUE_SIZE = 256;
std::mutex pace_mutex;
std::condition_variable pace_wake;
QueuedKey key_queue[KEY_QUEUE_SIZE];
int key_queue_count = 0;
// Taken-in keys wait in a ring until their host event runs.
QueuedKey applied_ring[KEY_QUEUE_SIZE];
int applied_next = 0;

void apply_queued_key(void* context) {
  const QueuedKey* k = static_cast<const QueuedKey*>(context);
  clock_apply_host_key(k->key, k->down);
}

// Takes in the keys queued since the last look, at the next whole millisecond after both the
// host's clock and the machine's; true when there were any.
bool take_in_keys() {
  QueuedKey taken[KEY_QUEUE_SIZE];
  int count;
  {
    std::lock_guard<std::mutex> hold(pace_mutex);
    count = key_queue_count;
    for (int i = 0; i < count; ++i) taken[i] = key_queue[i];
    key_queue_count = 0;
  }
  if (count == 0) return false;
  int64_t host = steady_ns() - real_epoch.load();
  int64_t at = std::max((host + NS_PER_MS - 1) / NS_PER_MS, virtual_now.load() / NS_PER_MS + 1) *
               NS_PER_MS;
  for (int i = 0; i < count; ++i) {
    QueuedKey* slot = &applied_ring[applied_next];
    applied_next = (applied_next + 1) % KEY_QUEUE_SIZE;
    *slot = taken[i];
    machine_schedule(at, apply_queued_key, slot);
  }
  return true;
}

// Waits until the host's clock reaches machine time t, taking in keys meanwhile; false when
// keys were taken in (the next event may have changed).
bool pace_until(int64_t t) {
  for (;;) {
    if (paused_now.load()) {
      // Paused: the host's clock is held (hold_time), and keys wait in the queue until the
      // pause ends or a single frame starts.
      std::unique_lock<std::mutex> hold(pace_mutex);
      pace_wake.wait(hold, [] { return !paused_now.load(); });
      continue;
    }
    if (take_in_keys()) return false;
    int64_t host = steady_ns() - real_epoch.load();
    if (host >= t) {
      // Far behind: move the start so that the host's clock is where the machine's is.
      if (host - t > PACE_CATCH_UP_LIMIT_NS) real_epoch.fetch_add(host - t);
      return true;
    }
    std::unique_lock<std::mutex> hold(pace_mutex);
    if (key_queue_count) continue;
    auto deadline =
        std::chrono::steady_clock::time_point(std::chrono::nanoseconds(real_epoch.load() + t));
    pace_wake.wait_until(hold, deadline,
                         [] { return key_queue_count > 0 || paused_now.load(); });
  }
}

void run_timer_tick() {
  timer_count_tick();
  raise_timer_interrupt();
  // After a quit request Escape is held down, repeating with every tick, until the program
  // sees it.
  if (machine_quit_requested()) keyboard_send_key(KEY_ESCAPE, true);
  deliver_interrupts(false);
}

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

// After the clock thread ran the retrace that started at retrace_ns: a single frame ends here.
void end_single_frame(int64_t retrace_ns) {
  if (step_until.load() < 0 || retrace_ns < step_until.load()) return;
  std::lock_guard<std::mutex> hold(pause_mutex);
  step_until.store(-1);
  hold_time();
}

// The clock thread of real time.
std::mutex thread_mutex;
std::condition_variable thread_wake;
std::thread clock_thread;
std::atomic<std::thread::id> clock_thread_id;
bool stop_requested = false;
bool woken = false;

// A tick this far overdue means the process was stopped; the timer skips what it missed.
const int64_t TICK_CATCH_UP_LIMIT_NS = 100000000;

void clock_thread_main() {
  std::unique_lock<std::mutex> hold(thread_mutex);
  while (!stop_requested) {
    int64_t retrace = vga_next_retrace_ns();
    int64_t tick = timer_next_tick_ns();
    int64_t next = std::min(retrace, tick);
    int64_t now = clock_now_ns();
    if (paused_now.load()) {  // held time: nothing falls due until the pause ends
      woken = false;
      thread_wake.wait(hold, [] { return stop_requested || woken; });
      continue;
    }
    if (next > now) {
      woken = false;
      auto deadline = std::chrono::steady_clock::time_point(
          std::chrono::nanoseconds(real_epoch.load() + next));
      thread_wake.wait_until(hold, deadline, [] { return stop_requested || woken; });
      continue;
    }
    // Events run without any lock of the clock held: an interrupt routine may write ports
    // that wake this thread, and the program may hold the interrupt lock meanwhile.
    hold.unlock();
    bool ran_retrace = false;
    {
      std::lock_guard<std::mutex> busy(event_mutex);
      if (paused_now.load()) {
        // paused meanwhile: the event waits for the pause to end
      } else if (retrace <= tick) {
        vga_run_retrace(now);
        ran_retrace = true;
      } else if (now - tick > TICK_CATCH_UP_LIMIT_NS) {
        timer_skip_to(now);
      } else {
        run_timer_tick();
      }
    }
    if (ran_retrace) end_single_frame(retrace);
    hold.lock();
  }
}

}  // namespace

bool clock_is_virtual() { return virtual_clock.load(std::memory_order_relaxed); }
bool clock_is_paced() { return paced_clock.load(std::memory_order_relaxed); }

void clock_queue_key(int key, bool down) {
  std::lock_guard<std::mutex> hold(pace_mutex);
  if (key_queue_count == KEY_QUEUE_SIZE) return;  // like a full keyboard buffer: lost
  key_queue[key_queue_count++] = QueuedKey{key, down};
  pace_wake.notify_all();
}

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

bool clock_paused() { return paused_now.load(std::memory_order_relaxed); }

void clock_reset(ClockKind kind) {
  paused_now.store(false);
  step_until.store(-1);
  virtual_clock.store(kind != CLOCK_REAL);
  paced_clock.store(kind == CLOCK_PACED);
  {
    std::lock_guard<std::mutex> hold(pace_mutex);
    key_queue_count = 0;
    applied_next = 0;
  }
  virtual_now.store(0);
  real_epoch.store(steady_ns());
  std::lock_guard<std::mutex> hold(host_event_mutex);
  host_event_count = 0;
  host_event_order = 0;
  note_earliest_host_event();
}

void clock_wake() {
  if (clock_is_virtual()) return;
  std::lock_guard<std::mutex> hold(thread_mutex);
  woken = true;
  thread_wake.notify_all();
}

bool clock_on_clock_thread() { return clock_thread_id.load() == std::this_thread::get_id(); }

int64_t machine_now_ns() { return clock_now_ns(); }

void machine_run_until(int64_t t_ns) { machine_advance_to(t_ns); }

void machine_start_clock() {
  if (clock_is_virtual()) return;
  machine_stop_clock();
  stop_requested = false;
  clock_thread = std::thread(clock_thread_main);
  clock_thread_id.store(clock_thread.get_id());
}

void machine_stop_clock() {
  {
    std::lock_guard<std::mutex> hold(thread_mutex);
    stop_requested = true;
    thread_wake.notify_all();
  }
  // From the clock thread itself (a frame sink) the thread only ends; the next stop or start
  // from another thread collects it.
  if (clock_on_clock_thread()) return;
  if (clock_thread.joinable()) clock_thread.join();
  clock_thread_id.store(std::thread::id());
}

// Wakes a paced clock waiting in pace_until, for a pause that began or ended.
void wake_pace() {
  std::lock_guard<std::mutex> hold(pace_mutex);
  pace_wake.notify_all();
}

void machine_set_paused(bool paused) {
  if (clock_is_virtual() && !clock_is_paced()) return;
  {
    std::lock_guard<std::mutex> hold(pause_mutex);
    std::lock_guard<std::mutex> quiet(event_mutex);
    step_until.store(-1);
    if (paused)
      hold_time();
    else
      release_time();
  }
  clock_wake();
  wake_pace();
}

bool machine_paused() { return paused_now.load() || step_until.load() >= 0; }

void machine_step_frame() {
  if (clock_is_virtual() && !clock_is_paced()) return;
  {
    std::lock_guard<std::mutex> hold(pause_mutex);
    if (!paused_now.load() || step_until.load() >= 0) return;
    step_until.store(vga_next_retrace_ns());
    release_time();
  }
  clock_wake();
  wake_pace();
}

void machine_advance_to(int64_t t_ns) {
  if (!clock_is_virtual() || t_ns < virtual_now.load()) return;
  for (;;) {
    int64_t retrace = vga_next_retrace_ns();
    int64_t tick = timer_next_tick_ns();
    int64_t host = next_host_event_ns();
    int64_t next = std::min(retrace, std::min(tick, host));
    if (next > t_ns) break;
    if (clock_is_paced() && !pace_until(next)) continue;
    if (next > virtual_now.load()) virtual_now.store(next, std::memory_order_release);
    // Same time: the retrace first, then the tick, then host events in their order.
    if (retrace == next) {
      vga_run_retrace(next);
      if (clock_is_paced()) end_single_frame(next);
    } else if (tick == next) {
      run_timer_tick();
    } else {
      PendingEvent e;
      if (take_host_event(next, &e)) e.fn(e.context);
    }
  }
  // Only this thread moves virtual time, and its readers need no more than release order.
  if (t_ns > virtual_now.load()) virtual_now.store(t_ns, std::memory_order_release);
}

int64_t machine_next_event_ns() {
  int64_t next = std::min(vga_next_retrace_ns(), timer_next_tick_ns());
  if (clock_is_virtual()) next = std::min(next, next_host_event_ns());
  return next;
}

bool machine_schedule(int64_t at_ns, HostEvent fn, void* context) {
  if (!fn) return false;
  std::lock_guard<std::mutex> hold(host_event_mutex);
  if (host_event_count == HOST_EVENT_LIMIT) return false;
  int i = host_event_count++;
  host_events[i] = PendingEvent{at_ns, host_event_order++, fn, context};
  while (i > 0 && earlier(host_events[i], host_events[(i - 1) / 2])) {
    std::swap(host_events[i], host_events[(i - 1) / 2]);
    i = (i - 1) / 2;
  }
  note_earliest_host_event();
  return true;
}

void clock_idle_step() {
  int64_t next = machine_next_event_ns();
  if (clock_is_paced()) next = std::min(next, (virtual_now.load() / NS_PER_MS + 1) * NS_PER_MS);
  machine_advance_to(next);
}

void cpu_idle() {
  if (clock_is_virtual()) {
    clock_idle_step();
  } else {
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}
