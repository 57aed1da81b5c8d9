// The BIOS of the modelled PC: its handlers of the timer interrupt (the time-of-day count and
// the user tick hook, vector 0x1C) and of the keyboard interrupt (the 16-key buffer that the
// console's key wait reads), and the video service, interrupt 0x10.
#include "machine/bios.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "machine/clock.h"
#include "machine/dac.h"
#include "machine/interrupts.h"
#include "machine/pc.h"
#include "machine/text_screen.h"
#include "machine/vga.h"

namespace {

const int USER_TICK_VECTOR = 0x1C;

std::atomic<uint32_t> time_of_day{0};

// The keyboard buffer: written by the keyboard interrupt, read by the console's key wait.
std::mutex buffer_mutex;
std::condition_variable buffer_changed;
const int BUFFER_KEYS = 16;
uint8_t buffer[BUFFER_KEYS];
int buffer_head = 0, buffer_count = 0;

// The previous byte was an 0xE0 or 0xE1 prefix (interrupt context only).
bool after_prefix = false;

// Character codes of the set-1 make codes, by rows of the keyboard.
uint8_t character_of(uint8_t code) {
  static const char digits[] = "1234567890";        // 0x02..0x0B
  static const char top_row[] = "qwertyuiop";       // 0x10..0x19
  static const char home_row[] = "asdfghjkl";       // 0x1E..0x26
  static const char bottom_row[] = "zxcvbnm";       // 0x2C..0x32
  if (code == 0x01) return 27;
  if (code == 0x0E) return 8;
  if (code == 0x0F) return 9;
  if (code == 0x1C) return 13;
  if (code == 0x39) return ' ';
  if (code >= 0x02 && code <= 0x0B) return digits[code - 0x02];
  if (code >= 0x10 && code <= 0x19) return top_row[code - 0x10];
  if (code >= 0x1E && code <= 0x26) return home_row[code - 0x1E];
  if (code >= 0x2C && code <= 0x32) return bottom_row[code - 0x2C];
  return 0;
}

// Shift, Ctrl, Alt and the lock keys change the state of the keyboard, not the buffer.
bool modifier(uint8_t code) {
  return code == 0x1D || code == 0x2A || code == 0x36 || code == 0x38 || code == 0x3A ||
         code == 0x45 || code == 0x46;
}

void buffer_key(uint8_t character) {
  std::lock_guard<std::mutex> hold(buffer_mutex);
  if (buffer_count == BUFFER_KEYS) return;  // full: the keystroke is lost
  buffer[(buffer_head + buffer_count) % BUFFER_KEYS] = character;
  ++buffer_count;
  buffer_changed.notify_all();
}

void user_tick() {}

void timer_interrupt() {
  time_of_day.fetch_add(1);
  InterruptRoutine hook = interrupt_vector(USER_TICK_VECTOR);
  if (hook) hook();
  port_out(0x20, 0x20);
}

void keyboard_interrupt() {
  uint8_t code = port_in(0x60);
  uint8_t b = port_in(0x61);
  port_out(0x61, b | 0x80);
  port_out(0x61, b);
  if (code == 0xE0 || code == 0xE1) {
    after_prefix = true;
  } else {
    bool extended = after_prefix;
    after_prefix = false;
    if (!(code & 0x80) && !modifier(code)) buffer_key(extended ? 0 : character_of(code));
  }
  port_out(0x20, 0x20);
}

}  // namespace

void bios_attach(const MachineConfig*) {
  time_of_day.store(0);
  after_prefix = false;
  {
    std::lock_guard<std::mutex> hold(buffer_mutex);
    buffer_head = buffer_count = 0;
  }
  set_interrupt_vector(IRQ_BASE_VECTOR + 0, timer_interrupt);
  set_interrupt_vector(IRQ_BASE_VECTOR + 1, keyboard_interrupt);
  set_interrupt_vector(USER_TICK_VECTOR, user_tick);
}

void bios_video_service(RealModeRegisters* registers) {
  uint8_t function = static_cast<uint8_t>(registers->eax >> 8);
  uint8_t mode = static_cast<uint8_t>(registers->eax & 0x7F);
  bool keep_memory = registers->eax & 0x80;
  if (function != 0x00) return;
  if (mode == 0x13) {
    vga_set_graphics_mode(!keep_memory);
    dac_load_default_palette();
  } else if (mode == 0x03) {
    vga_set_text_mode();
    if (!keep_memory) text_screen_clear();
    text_screen_home();
  }
}

uint32_t bios_time_of_day() { return time_of_day.load(); }

int bios_take_key() {
  std::lock_guard<std::mutex> hold(buffer_mutex);
  if (buffer_count == 0) return -1;
  uint8_t c = buffer[buffer_head];
  buffer_head = (buffer_head + 1) % BUFFER_KEYS;
  --buffer_count;
  return c;
}

int bios_buffered_keys() {
  std::lock_guard<std::mutex> hold(buffer_mutex);
  return buffer_count;
}

void bios_wait_for_key() {
  std::unique_lock<std::mutex> hold(buffer_mutex);
  buffer_changed.wait(hold, [] { return buffer_count > 0 || clock_quit_requested(); });
}

void bios_wake_waiters() {
  // Under the lock, so that a waiter between its test and its sleep cannot miss the wake.
  std::lock_guard<std::mutex> hold(buffer_mutex);
  buffer_changed.notify_all();
}
