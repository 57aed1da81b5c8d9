// The physical address space of the modelled PC: the VGA window (0xA0000..0xAFFFF), the text
// screen (0xB8000..0xBFFFF) and the ROM (0xF0000..0xFFFFF, holding the font). Everything else
// ignores stores and reads 0.
#include "machine/pc.h"
#include "machine/rom_font.h"
#include "machine/text_screen.h"
#include "machine/vga.h"

namespace {
const uint32_t VGA_BASE = 0xA0000;
const uint32_t TEXT_BASE = 0xB8000;
const uint32_t ROM_BASE = 0xF0000;
}  // namespace

void mem_store8(uint32_t address, uint8_t value) {
  // The subtraction is unsigned, so an address below the window wraps to a huge offset and one
  // comparison checks both ends: 0x9FFFF gives 0xFFFFFFFF.
  uint32_t o = address - VGA_BASE;
  if (o < VGA_WINDOW_BYTES) {
    vga_store8(o, value);
  } else if (address - TEXT_BASE < TEXT_MEMORY_BYTES) {
    text_store(address - TEXT_BASE, value);
  }
}

void mem_store32(uint32_t address, uint32_t value) {
  uint32_t o = address - VGA_BASE;
  if (o <= VGA_WINDOW_BYTES - 4) {
    vga_store32(o, value);
    return;
  }
  // A store across an edge is split, low byte first, and each byte finds its own region: at
  // 0xAFFFE two bytes reach the VGA and two are dropped.
  for (uint32_t i = 0; i < 4; ++i) mem_store8(address + i, static_cast<uint8_t>(value >> (8 * i)));
}

void mem_store32_repeat(uint32_t address, uint32_t value, uint32_t count) {
  const uint32_t o = address - VGA_BASE;
  // Dividing the room left, instead of multiplying count by 4, keeps a huge count from
  // overflowing; the first test keeps the subtraction from wrapping.
  if (o < VGA_WINDOW_BYTES && count <= (VGA_WINDOW_BYTES - o) / 4) {
    vga_store32_repeat(o, value, count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) mem_store32(address + 4 * i, value);
}

// True when the run's every byte lies in the VGA window; *o is its first window offset.
static bool column_in_window(uint32_t address, uint32_t stride, uint32_t count, uint32_t* o) {
  *o = address - VGA_BASE;
  // An empty run counts as outside, which also keeps count - 1 below from wrapping; the callers'
  // loops then store nothing.
  if (*o >= VGA_WINDOW_BYTES || count == 0) return count != 0 && *o < VGA_WINDOW_BYTES;
  // In 64 bits the last offset can't wrap back into the window. A stride meant as negative looks
  // huge here and takes the bytewise path, where 32-bit addresses wrap as intended.
  return static_cast<uint64_t>(*o) + static_cast<uint64_t>(stride) * (count - 1) <
         VGA_WINDOW_BYTES;
}

void mem_store8_column(uint32_t address, uint32_t stride, const uint8_t* values, uint32_t count) {
  uint32_t o;
  if (column_in_window(address, stride, count, &o)) {
    vga_store8_column(o, stride, values, count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) mem_store8(address + stride * i, values[i]);
}

uint8_t* mem_single_plane_column(uint32_t address, uint32_t stride, uint32_t count,
                                 uint32_t* step) {
  uint32_t o;
  if (vga_write_form.kind != VGA_WRITE_ONE_PLANE || !column_in_window(address, stride, count, &o))
    return nullptr;
  *step = MEM_PLANE_SCALE * stride;
  // Planes are interleaved, so window offset 80 in plane 2 is byte 4 * 80 + 2 = 322.
  return vga_bytes() + MEM_PLANE_SCALE * o + vga_write_form.plane;
}

MemSinglePlane mem_single_plane() {
  if (vga_write_form.kind != VGA_WRITE_ONE_PLANE) return MemSinglePlane{nullptr, 0, 0};
  return MemSinglePlane{vga_bytes() + vga_write_form.plane, VGA_BASE,
                        VGA_BASE + VGA_WINDOW_BYTES};
}

void mem_fill8_column(uint32_t address, uint32_t stride, uint8_t value, uint32_t count) {
  uint32_t o;
  if (column_in_window(address, stride, count, &o)) {
    vga_fill8_column(o, stride, value, count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) mem_store8(address + stride * i, value);
}

uint8_t mem_load8(uint32_t address) {
  uint32_t o = address - VGA_BASE;
  if (o < VGA_WINDOW_BYTES) return vga_load8(o);
  if (address - TEXT_BASE < TEXT_MEMORY_BYTES) return text_load(address - TEXT_BASE);
  // The offset is relative to the font, not to ROM_BASE, so ROM addresses before the font arrive
  // as large wrapped values.
  if (address >= ROM_BASE) return rom_font_byte(address - ROM_FONT_ADDRESS);
  return 0;
}

void mem_copy8(uint32_t source, uint32_t destination, uint32_t count) {
  const uint32_t from = source - VGA_BASE, to = destination - VGA_BASE;
  if (from < VGA_WINDOW_BYTES && to < VGA_WINDOW_BYTES && count <= VGA_WINDOW_BYTES - from &&
      count <= VGA_WINDOW_BYTES - to) {
    vga_copy8(from, to, count);
    return;
  }
  // Each byte is stored before the next load, so with destination = source + 1 in plain memory the
  // first byte repeats through the run.
  for (uint32_t i = 0; i < count; ++i) mem_store8(destination + i, mem_load8(source + i));
}
