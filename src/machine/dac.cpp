// The DAC (palette) of the modelled VGA. An entry changes when the third value of a write
// cycle arrives, as on the hardware; only the low 6 bits of a written value count. Scan-out
// reads the entries on another thread, so they are atomic.
#include "machine/dac.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "machine/port_bus.h"
#include "machine/text_screen.h"

namespace {

// Entry: red in bits 0-5, green in bits 8-13, blue in bits 16-21.
std::atomic<uint32_t> entries[256];
std::atomic<uint8_t> pixel_mask{0xFF};
// Counts the changes of entries and mask, each counted after it is stored: the colours made
// from them at one count stand until the next (scan-out asks at every retrace, the palette
// changes seldom).
std::atomic<uint64_t> changes{0};
void count_change() { changes.fetch_add(1, std::memory_order_release); }
// The colours dac_colours made last and the count they were made at; with their lock.
std::mutex made_mutex;
uint32_t made_colours[256];
uint64_t made_at = UINT64_MAX;  // none made

// The port state; only the program thread reaches it.
uint8_t write_index = 0, read_index = 0;
int write_step = 0, read_step = 0;
uint8_t written[3];
bool reading = false;  // which index was set last (the state port 0x3C7 reports)

uint32_t pack(int r, int g, int b) {
  return uint32_t(r & 63) | uint32_t(g & 63) << 8 | uint32_t(b & 63) << 16;
}

uint32_t scale(uint32_t v) { return (v << 2) | (v >> 4); }

void port_write(uint16_t port, uint8_t value);
uint8_t port_read(uint16_t port, int64_t* unchanged_until);

}  // namespace

void dac_attach(const MachineConfig*) {
  for (auto& e : entries) e.store(0);
  pixel_mask.store(0xFF);
  count_change();
  write_index = read_index = 0;
  write_step = read_step = 0;
  reading = false;
  dac_load_default_palette();
  port_bus_attach(0x3C6, 0x3C9, port_read, port_write);
}

void dac_load_default_palette() {
  int i = 0;
  for (const uint8_t* c : TEXT_COLOURS) entries[i++].store(pack(c[0], c[1], c[2]));
  for (int k = 0; k < 16; ++k, ++i) entries[i].store(pack(k * 63 / 15, k * 63 / 15, k * 63 / 15));
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b, ++i) entries[i].store(pack(r * 63 / 5, g * 63 / 5, b * 63 / 5));
  for (int k = 0; i < 256; ++k, ++i) entries[i].store(pack(32 + k * 31 / 7, 12 + k * 36 / 7, k * 24 / 7));
  count_change();
}

namespace {

void port_write(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C6:
      pixel_mask.store(value);
      count_change();
      break;
    case 0x3C7:
      read_index = value;
      read_step = 0;
      reading = true;
      break;
    case 0x3C8:
      write_index = value;
      write_step = 0;
      reading = false;
      break;
    case 0x3C9:
      written[write_step++] = value & 63;
      if (write_step == 3) {
        entries[write_index].store(pack(written[0], written[1], written[2]));
        count_change();
        ++write_index;
        write_step = 0;
      }
      break;
    default:
      break;
  }
}

uint8_t port_read(uint16_t port, int64_t*) {
  switch (port) {
    case 0x3C6: return pixel_mask.load();
    case 0x3C7: return reading ? 0x03 : 0x00;
    case 0x3C8: return write_index;
    case 0x3C9: {
      uint8_t v = static_cast<uint8_t>(entries[read_index].load() >> (8 * read_step) & 63);
      if (++read_step == 3) {
        ++read_index;
        read_step = 0;
      }
      return v;
    }
    default: return 0xFF;
  }
}

}  // namespace

void dac_colours(uint32_t rgba[256]) {
  std::lock_guard<std::mutex> hold(made_mutex);
  // Every change counted up to `count` is in the entries read below; one made meanwhile is
  // counted after it, so that the next call makes the colours again.
  const uint64_t count = changes.load(std::memory_order_acquire);
  if (count != made_at) {
    uint32_t own[256];
    for (int i = 0; i < 256; ++i) {
      uint32_t e = entries[i].load(std::memory_order_relaxed);
      own[i] = scale(e & 63) | scale(e >> 8 & 63) << 8 | scale(e >> 16 & 63) << 16 | 0xFF000000u;
    }
    uint8_t mask = pixel_mask.load(std::memory_order_relaxed);
    for (int i = 0; i < 256; ++i) made_colours[i] = own[i & mask];
    made_at = count;
  }
  memcpy(rgba, made_colours, sizeof made_colours);
}

void dac_entry(int index, uint8_t* red, uint8_t* green, uint8_t* blue) {
  uint32_t e = entries[index & 255].load();
  *red = e & 63;
  *green = e >> 8 & 63;
  *blue = e >> 16 & 63;
}
