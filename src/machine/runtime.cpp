// The runtime library services of the modelled PC: console output (to the text screen in text
// mode and to the host's console sink), the key wait on the BIOS keyboard buffer, the clock of
// 91 units a second and the pseudo-random generator.
#include "machine/runtime.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "machine/bios.h"
#include "machine/clock.h"
#include "machine/display_timing.h"
#include "machine/runtime_state.h"
#include "machine/text_screen.h"
#include "machine/vga.h"

namespace {

const int ESCAPE_CHARACTER = 27;
const int SPACE_CHARACTER = 32;

char printf_buffer[1024];  // program thread only
uint32_t rand_state = 1;
bool in_key_wait = false;  // program thread only

// The hosts' console sink, called with its lock held (a sink that writes to the console
// itself, on the program thread, finds the lock its own).
std::mutex sink_mutex;
thread_local bool in_sink = false;
ConsoleSink console_sink = nullptr;
void* console_context = nullptr;
KeyWaitHook key_wait_hook = nullptr;  // program thread
void* key_wait_context = nullptr;

void console_output(const char* text, size_t length) {
  if (in_sink) {
    if (console_sink) console_sink(text, length, console_context);
    return;
  }
  std::lock_guard<std::mutex> hold(sink_mutex);
  if (!console_sink) return;
  in_sink = true;
  console_sink(text, length, console_context);
  in_sink = false;
}

// Runs the key-wait hook; false when none is set.
bool answer_key_wait() {
  if (!key_wait_hook) return false;
  key_wait_hook(key_wait_context);
  return true;
}

// Marks the program as in its console key wait for the scope.
struct KeyWaitScope {
  KeyWaitScope() { in_key_wait = true; }
  ~KeyWaitScope() { in_key_wait = false; }
};

}  // namespace

void runtime_attach(const MachineConfig*) {
  rand_state = 1;
  in_key_wait = false;
}

void runtime_set_console_sink(ConsoleSink sink, void* context) {
  if (in_sink) {
    console_sink = sink;
    console_context = context;
    return;
  }
  std::lock_guard<std::mutex> hold(sink_mutex);
  console_sink = sink;
  console_context = context;
}

void runtime_set_key_wait_hook(KeyWaitHook hook, void* context) {
  key_wait_hook = hook;
  key_wait_context = context;
}

bool runtime_in_key_wait() { return in_key_wait; }

void console_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vsnprintf(printf_buffer, sizeof printf_buffer, format, args);
  va_end(args);
  if (n < 0) return;
  size_t length = static_cast<size_t>(n);
  if (length >= sizeof printf_buffer) length = sizeof printf_buffer - 1;
  console_write(printf_buffer, length);
}

void console_write(const char* text, size_t length) {
  if (!text || length == 0) return;
  if (vga_text_mode()) text_screen_write(text, length);
  console_output(text, length);
}

void console_set_unbuffered() {}

void console_clear() { text_screen_clear(); }

int console_wait_key() {
  if (clock_quit_requested()) return ESCAPE_CHARACTER;
  KeyWaitScope waiting;
  if (clock_is_virtual()) {
    machine_advance_to(clock_now_ns() + VGA_FRAME_NS);
    int key = bios_take_key();
    // Paced time waits for a person, on the machine's clock, event by event.
    while (key < 0 && clock_is_paced() && !clock_quit_requested()) {
      clock_idle_step();
      key = bios_take_key();
    }
    if (key < 0 && answer_key_wait()) key = bios_take_key();
    if (clock_quit_requested()) return ESCAPE_CHARACTER;
    return key < 0 ? SPACE_CHARACTER : key;
  }
  for (;;) {
    if (clock_quit_requested()) return ESCAPE_CHARACTER;
    int key = bios_take_key();
    if (key >= 0) return key;
    bios_wait_for_key();
  }
}

long runtime_clock() { return static_cast<long>(clock_now_ns() * RUNTIME_CLOCKS_PER_SECOND / 1000000000); }

int runtime_rand() {
  rand_state = rand_state * 1103515245u + 12345u;
  return static_cast<int>(rand_state / 65536 % 32768);
}
