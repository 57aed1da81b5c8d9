// The modelled PC as the hosts drive it: reset, the hosts' sinks and hook, key events and the
// orderly quit. The clock's part of machine.h lives in clock.cpp.
#include "machine/machine.h"

#include <atomic>
#include <mutex>

#include "machine/bios.h"
#include "machine/clock.h"
#include "machine/dac.h"
#include "machine/dpmi_host.h"
#include "machine/host_hooks.h"
#include "machine/interrupts.h"
#include "machine/keyboard_controller.h"
#include "machine/machine_config.h"
#include "machine/rom_font.h"
#include "machine/runtime_state.h"
#include "machine/text_screen.h"
#include "machine/timer_chip.h"
#include "machine/vga.h"

MachineConfig machine_config;

namespace {

// The frame buffer of scan-out, and the sinks with their contexts. A sink is called with its
// lock held, so that whoever replaces it knows the old one is no longer running afterwards;
// the lock is recursive so that a sink may replace itself.
ScanFrame frame_buffer;
std::recursive_mutex frame_sink_mutex;
FrameSink frame_sink = nullptr;
void* frame_context = nullptr;

RetraceSink retrace_sink = nullptr;
void* retrace_context = nullptr;
// The scan-out a retrace sink may ask for during its call.
void (*pending_fill)(ScanFrame* frame, void* context) = nullptr;
void* pending_fill_context = nullptr;
bool pending_filled = false;

std::recursive_mutex console_sink_mutex;
ConsoleSink console_sink = nullptr;
void* console_context = nullptr;

KeyWaitHook key_wait_hook = nullptr;
void* key_wait_context = nullptr;

std::atomic<bool> quit_requested{false};

KeyRecordHook key_record_hook = nullptr;
void* key_record_context = nullptr;

// A key change as the host asked for it, delivered now and told to the record hook.
void apply_key(int key, bool down) {
  bool waiting = runtime_in_key_wait();
  int before = waiting ? bios_buffered_keys() : 0;
  keyboard_send_key(key, down);
  deliver_interrupts(true);
  bool answers = waiting && bios_buffered_keys() > before;
  if (key_record_hook) key_record_hook(clock_now_ns(), key, down, answers, key_record_context);
}

}  // namespace

void machine_reset(const MachineConfig* config) {
  machine_stop_clock();
  machine_config = config ? *config : MachineConfig();
  quit_requested.store(false);
  clock_reset(machine_config.clock);
  interrupts_reset();
  timer_reset();
  keyboard_controller_reset();
  dac_reset();
  vga_reset();
  text_screen_clear();
  bios_reset();
  dpmi_reset();
  runtime_reset();
}

void machine_set_frame_sink(FrameSink sink, void* context) {
  std::lock_guard<std::recursive_mutex> hold(frame_sink_mutex);
  frame_sink = sink;
  frame_context = context;
}

void machine_set_console_sink(ConsoleSink sink, void* context) {
  std::lock_guard<std::recursive_mutex> hold(console_sink_mutex);
  console_sink = sink;
  console_context = context;
}

void machine_set_key_wait_hook(KeyWaitHook hook, void* context) {
  key_wait_hook = hook;
  key_wait_context = context;
}

void host_deliver_frame(void (*fill)(ScanFrame* frame, void* context), void* context) {
  std::lock_guard<std::recursive_mutex> hold(frame_sink_mutex);
  if (!frame_sink) return;
  fill(&frame_buffer, context);
  frame_sink(&frame_buffer, frame_context);
}

void machine_set_retrace_sink(RetraceSink sink, void* context) {
  std::lock_guard<std::recursive_mutex> hold(frame_sink_mutex);
  retrace_sink = sink;
  retrace_context = context;
}

bool host_retrace_sink_set() {
  std::lock_guard<std::recursive_mutex> hold(frame_sink_mutex);
  return retrace_sink != nullptr;
}

bool host_deliver_retrace(const RetraceView* view,
                          void (*fill)(ScanFrame* frame, void* context), void* context) {
  std::lock_guard<std::recursive_mutex> hold(frame_sink_mutex);
  if (!retrace_sink) return false;
  pending_fill = fill;
  pending_fill_context = context;
  pending_filled = false;
  retrace_sink(view, retrace_context);
  pending_fill = nullptr;
  return true;
}

const ScanFrame* machine_scan_out() {
  std::lock_guard<std::recursive_mutex> hold(frame_sink_mutex);
  if (!pending_fill) return nullptr;
  if (!pending_filled) pending_fill(&frame_buffer, pending_fill_context);
  pending_filled = true;
  return &frame_buffer;
}

void host_console_output(const char* text, size_t length) {
  std::lock_guard<std::recursive_mutex> hold(console_sink_mutex);
  if (console_sink) console_sink(text, length, console_context);
}

bool host_answer_key_wait() {
  if (!key_wait_hook) return false;
  key_wait_hook(key_wait_context);
  return true;
}

void machine_key_event(int key, bool down) {
  if (clock_is_paced()) {
    clock_queue_key(key, down);
    return;
  }
  keyboard_send_key(key, down);
  deliver_interrupts(true);
}

void machine_release_all_keys() {
  if (clock_is_paced()) {
    clock_queue_key(-1, false);
    return;
  }
  keyboard_send_release_all();
  deliver_interrupts(true);
}

void clock_apply_host_key(int key, bool down) {
  if (key >= 0) {
    apply_key(key, down);
    return;
  }
  // One release at a time, so that each is recorded as the key it is.
  int held[256];
  int count = keyboard_held_keys(held, 256);
  for (int i = 0; i < count; ++i) apply_key(held[i], false);
}

void machine_set_key_record_hook(KeyRecordHook hook, void* context) {
  key_record_hook = hook;
  key_record_context = context;
}

std::atomic<bool> host_ports_watched{false};
static std::mutex port_watcher_mutex;
static PortWatcher port_watcher = nullptr;
static void* port_watcher_context = nullptr;

void machine_watch_ports(PortWatcher watcher, void* context) {
  std::lock_guard<std::mutex> hold(port_watcher_mutex);
  port_watcher = watcher;
  port_watcher_context = context;
  host_ports_watched.store(watcher != nullptr);
}

void host_port_access(uint16_t port, uint8_t value, bool write, int64_t t) {
  std::lock_guard<std::mutex> hold(port_watcher_mutex);
  if (!port_watcher) return;
  // The dot clock is 25.175 MHz: 1007 dots every 40 us.
  const int64_t dots = t / 40000 * 1007 + t % 40000 * 1007 / 40000;
  const int64_t in_frame = dots % DISPLAY_FRAME_DOTS;
  const PortAccess access = {port, value, write, t, static_cast<int>(in_frame / VGA_DOTS_PER_LINE),
                             static_cast<int>(in_frame % VGA_DOTS_PER_LINE)};
  port_watcher(&access, port_watcher_context);
}

void machine_request_quit() {
  quit_requested.store(true);
  machine_release_all_keys();
  bios_wake_waiters();
  // A paused machine goes on, or no timer interrupt would ever bring the program its Escape.
  // (Not from inside a clock event: the pause waits for the event it is taken in.)
  if (machine_paused() && !clock_on_clock_thread()) machine_set_paused(false);
}

bool machine_quit_requested() { return quit_requested.load(); }

const uint8_t* machine_font_glyph(int code) { return rom_font_glyph(code); }
