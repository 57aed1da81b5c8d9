// The modelled PC put together, and its hosts' face (machine.h): the module list and the order
// of reset, the hosts' sinks and hooks handed to the layers that call them, key events, the
// orderly quit and the port watcher. The one file that knows every layer; nothing includes it.
#include "machine/machine.h"

#include "machine/bios.h"
#include "machine/clock.h"
#include "machine/dac.h"
#include "machine/dpmi_host.h"
#include "machine/interrupts.h"
#include "machine/keyboard_controller.h"
#include "machine/port_bus.h"
#include "machine/rom_font.h"
#include "machine/runtime_state.h"
#include "machine/scan_out.h"
#include "machine/text_screen.h"
#include "machine/timer_chip.h"
#include "machine/vga.h"

namespace {

// The modules, in the order of reset. Each registers its own ports, timed events and
// interrupt line as it resets. Events due at the same time run in this order too: a retrace
// (scan-out) before a timer tick.
void (*const MODULES[])(const MachineConfig* config) = {
    vga_attach,                  // the adapter's registers and Input Status 1
    scan_out_attach,             // the retraces: latch and scan-out
    timer_chip_attach,           // ports 0x40..0x43, the ticks, IRQ 0
    keyboard_controller_attach,  // ports 0x60 and 0x61, IRQ 1
    dac_attach,                  // ports 0x3C6..0x3C9
    text_screen_attach,
    bios_attach,                 // vectors 8, 9 and 0x1C
    dpmi_attach,
    runtime_attach,
};

KeyRecordHook key_record_hook = nullptr;  // program thread (paced time)
void* key_record_context = nullptr;

// After a quit request Escape is held down, repeating with every timer tick, until the
// program sees it.
void repeat_escape_after_quit() {
  if (clock_quit_requested()) keyboard_send_key(KEY_ESCAPE, true);
}

// A key change as the host asked for it, delivered now and told to the record hook.
void apply_key(int key, bool down) {
  bool waiting = runtime_in_key_wait();
  int before = waiting ? bios_buffered_keys() : 0;
  keyboard_send_key(key, down);
  deliver_interrupts(true);
  bool answers = waiting && bios_buffered_keys() > before;
  if (key_record_hook) key_record_hook(clock_now_ns(), key, down, answers, key_record_context);
}

// A key event that the paced clock took in (key -1: release every held key), on the program
// thread.
void apply_paced_key(int key, bool down) {
  if (key >= 0) {
    apply_key(key, down);
    return;
  }
  // One release at a time, so that each is recorded as the key it is.
  int held[256];
  int count = keyboard_held_keys(held, 256);
  for (int i = 0; i < count; ++i) apply_key(held[i], false);
}

}  // namespace

void machine_reset(const MachineConfig* config) {
  clock_stop_thread();
  const MachineConfig given = config ? *config : MachineConfig();
  clock_reset(given.clock);
  port_bus_reset();
  interrupts_reset();
  for (auto attach : MODULES) attach(&given);
  timer_set_tick_hook(repeat_escape_after_quit);
  clock_set_paced_input(apply_paced_key);
}

void machine_set_frame_sink(FrameSink sink, void* context) {
  scan_out_set_frame_sink(sink, context);
}

void machine_set_retrace_sink(RetraceSink sink, void* context) {
  scan_out_set_retrace_sink(sink, context);
}

const ScanFrame* machine_scan_out() { return scan_out_for_retrace_sink(true); }
const ScanFrame* machine_scan_out_numbers() { return scan_out_for_retrace_sink(false); }

void machine_set_console_sink(ConsoleSink sink, void* context) {
  runtime_set_console_sink(sink, context);
}

void machine_set_key_wait_hook(KeyWaitHook hook, void* context) {
  runtime_set_key_wait_hook(hook, context);
}

void machine_set_key_record_hook(KeyRecordHook hook, void* context) {
  key_record_hook = hook;
  key_record_context = context;
}

int64_t machine_now_ns() { return clock_now_ns(); }
void machine_run_until(int64_t t_ns) { machine_advance_to(t_ns); }
void machine_start_clock() { clock_start_thread(); }
void machine_stop_clock() { clock_stop_thread(); }
void machine_set_paused(bool paused) { clock_set_paused(paused); }
bool machine_paused() { return clock_pause_or_step(); }
void machine_step_frame() { clock_step_frame(); }

bool machine_schedule(int64_t at_ns, HostEvent fn, void* context) {
  return clock_schedule(at_ns, fn, context);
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

void machine_request_quit() {
  clock_request_quit();
  machine_release_all_keys();
  bios_wake_waiters();
  // A paused machine goes on, or no timer interrupt would ever bring the program its Escape.
  // (Not from inside a clock event: the pause waits for the event it is taken in.)
  if (clock_pause_or_step() && !clock_on_clock_thread()) clock_set_paused(false);
}

bool machine_quit_requested() { return clock_quit_requested(); }

const uint8_t* machine_font_glyph(int code) { return rom_font_glyph(code); }

void machine_watch_ports(PortWatcher watcher, void* context) { port_bus_watch(watcher, context); }

void machine_read_planes(uint16_t start, uint8_t* out, size_t offsets) {
  vga_copy_memory(start, out, static_cast<uint32_t>(offsets));
}

uint16_t machine_shown_start_address() { return vga_latched_start_address(); }
