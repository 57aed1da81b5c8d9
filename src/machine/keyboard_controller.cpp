// The keyboard and its controller in the modelled PC: set-1 byte sequences, the queue of bytes
// waiting for their interrupt, the held keys, and ports 0x60 and 0x61.
#include "machine/keyboard_controller.h"

#include <atomic>
#include <mutex>

#include "machine/interrupts.h"
#include "machine/port_bus.h"

namespace {

// Key events come from any thread; the bytes leave on the thread delivering the interrupt.
std::mutex keyboard_mutex;
const int QUEUE_SIZE = 64;  // the keyboard's own buffer; bytes beyond it are lost
uint8_t queue[QUEUE_SIZE];
int queue_head = 0;
std::atomic<int> queue_count{0};
// Held keys: make code, plus 128 for the extended ones.
bool held[256];

std::atomic<uint8_t> data_port{0};
std::atomic<uint8_t> port_b{0};

bool valid_key(int key) {
  int code = key & 0xFF;
  return code >= 0x01 && code <= 0x7F && (key >> 8 == 0 || key >> 8 == 0xE0);
}

void push_byte(uint8_t b) {
  int n = queue_count.load();
  if (n == QUEUE_SIZE) return;
  queue[(queue_head + n) % QUEUE_SIZE] = b;
  queue_count.store(n + 1);
}

void push_key(int key, bool down) {
  bool extended = key >> 8 == 0xE0;
  uint8_t code = static_cast<uint8_t>(key & 0x7F);
  held[code + (extended ? 128 : 0)] = down;
  if (extended) push_byte(0xE0);
  push_byte(down ? code : static_cast<uint8_t>(code | 0x80));
}

// IRQ 1: a byte waits, and delivery moves the next one into the data port.
bool byte_waiting() { return queue_count.load() > 0; }

bool take_byte() {
  std::lock_guard<std::mutex> hold(keyboard_mutex);
  int n = queue_count.load();
  if (n == 0) return false;
  data_port.store(queue[queue_head]);
  queue_head = (queue_head + 1) % QUEUE_SIZE;
  queue_count.store(n - 1);
  return true;
}

void port_write(uint16_t port, uint8_t value) {
  if (port == 0x61) port_b.store(value);
}

uint8_t port_read(uint16_t port, int64_t*) {
  if (port == 0x60) return data_port.load();
  return port_b.load();
}

}  // namespace

void keyboard_controller_attach(const MachineConfig*) {
  {
    std::lock_guard<std::mutex> hold(keyboard_mutex);
    queue_head = 0;
    queue_count.store(0);
    for (bool& h : held) h = false;
    data_port.store(0);
    port_b.store(0);
  }
  port_bus_attach(0x60, 0x61, port_read, port_write);
  const IrqSource irq = {byte_waiting, take_byte};
  irq_attach(1, &irq);
}

void keyboard_send_key(int key, bool down) {
  if (!valid_key(key)) return;
  std::lock_guard<std::mutex> hold(keyboard_mutex);
  push_key(key, down);
}

void keyboard_send_release_all() {
  std::lock_guard<std::mutex> hold(keyboard_mutex);
  for (int i = 0; i < 256; ++i)
    if (held[i]) push_key(i < 128 ? i : 0xE000 | (i - 128), false);
}

int keyboard_held_keys(int* keys, int capacity) {
  std::lock_guard<std::mutex> hold(keyboard_mutex);
  int n = 0;
  for (int i = 0; i < 256 && n < capacity; ++i)
    if (held[i]) keys[n++] = i < 128 ? i : 0xE000 | (i - 128);
  return n;
}

