// The table of held keys: the program's own handler on the keyboard interrupt (vector 9)
// reads every scan code from the keyboard controller and sets the key's entry on its make code
// and clears it on its break code. The BIOS handler is not chained, so no keystroke reaches the
// BIOS buffer while this one is installed.
//
// Extended keys arrive with an 0xE0 (or 0xE1) prefix byte. The prefix looks like the break
// code of key 0x60 (or 0x61), which no key sets, so it changes nothing, and the cursor keys
// count as their keypad twins (up arrow and keypad 8 both set entry 0x48).
#include "devices/keyboard.h"

#include <atomic>
#include <cstdint>

#include "devices/extender.h"
#include "machine/pc.h"

std::atomic<uint8_t> key_down[128];

static const int KEYBOARD_VECTOR = 9;
static const uint16_t KEYBOARD_DATA_PORT = 0x60;
static const uint16_t SYSTEM_CONTROL_PORT = 0x61;  // bit 7: keyboard acknowledge
static const uint16_t PIC_COMMAND_PORT = 0x20;
static const uint8_t END_OF_INTERRUPT = 0x20;
static const uint8_t BREAK_BIT = 0x80;

static VectorRecord saved_keyboard_vector = {nullptr, 0, 0};
static VectorRecord keyboard_wrapper = {nullptr, 0, 0};

void keyboard_handler() {
  cpu_disable_interrupts();
  const uint8_t scan = port_in(KEYBOARD_DATA_PORT);

  // Pulse the acknowledge bit; bit 1 (speaker data enable) ends up set whatever it was.
  const uint8_t control = static_cast<uint8_t>(port_in(SYSTEM_CONTROL_PORT) | 0x82);
  port_out(SYSTEM_CONTROL_PORT, control);
  port_out(SYSTEM_CONTROL_PORT, static_cast<uint8_t>(control & 0x7F));

  if (scan < BREAK_BIT) {
    if (key_down[scan].load(std::memory_order_relaxed) == 0)
      key_down[scan].store(1, std::memory_order_relaxed);
  } else {
    const int key = scan - BREAK_BIT;
    if (key_down[key].load(std::memory_order_relaxed) != 0)
      key_down[key].store(0, std::memory_order_relaxed);
  }

  port_out(PIC_COMMAND_PORT, END_OF_INTERRUPT);
  cpu_enable_interrupts();
}

void keyboard_handler_end() {}

void keyboard_install() {
  keyboard_wrapper.routine = keyboard_handler;
  keyboard_wrapper.selector = DPMI_CODE_SELECTOR;
  keyboard_wrapper.wrapper = 0;
  get_interrupt_vector(KEYBOARD_VECTOR, &saved_keyboard_vector);
  make_interrupt_wrapper(&keyboard_wrapper);
  set_interrupt_vector(KEYBOARD_VECTOR, &keyboard_wrapper);
  for (std::atomic<uint8_t>& entry : key_down) entry.store(0, std::memory_order_relaxed);
}

// The wrapper is kept (the program installs the handler once).
void keyboard_remove() { set_interrupt_vector(KEYBOARD_VECTOR, &saved_keyboard_vector); }
