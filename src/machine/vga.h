// The VGA adapter of the modelled PC (private to the machine): the four planes behind the
// 64 KB window at 0xA0000, the Sequencer, Graphics Controller and CRT Controller registers,
// Input Status 1 from the display timing (display_timing.h), and the start address latched at
// each retrace.
//
// Video memory is stored interleaved: window offset o holds its four plane bytes next to each
// other, byte 4*o + p being plane p. A page starting at offset P is therefore, in memory order,
// 320-pixel rows in screen order (pixel (x, y) is byte 4*P + y*320 + x), and scan-out is one
// palette lookup per byte. Scan-out reads video memory on another thread while the program
// writes it, so every access is a relaxed atomic one (a plain move on the processor).
//
// Memory is always addressed as four separate planes (the program unchains the mode before it
// draws); write modes 0 and 1 (latch copy) are modelled, the other write modes, set/reset, the
// bit mask and the logical operations are not.
#pragma once

#include <cstdint>

#include "machine/display_timing.h"
#include "machine/machine_types.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "video memory words hold plane 0 in their low byte");

const uint32_t VGA_WINDOW_BYTES = 0x10000;  // offsets of one plane
const uint32_t VGA_MEMORY_BYTES = 4 * VGA_WINDOW_BYTES;

// The interleaved planes; word o holds the four plane bytes of window offset o.
extern uint32_t vga_memory[VGA_WINDOW_BYTES];

// The Map Mask and write mode, precomputed so that the common stores are one move.
enum VgaWriteKind { VGA_WRITE_NONE, VGA_WRITE_ONE_PLANE, VGA_WRITE_ALL, VGA_WRITE_SOME,
                    VGA_WRITE_LATCHES };
struct VgaWriteForm {
  VgaWriteKind kind;
  int plane;       // VGA_WRITE_ONE_PLANE: the plane written
  uint32_t mask;   // the enabled planes as byte lanes of a word (0xFF per plane)
};
extern VgaWriteForm vga_write_form;
extern uint32_t vga_latches;  // the four plane bytes of the last read

inline uint8_t* vga_bytes() { return reinterpret_cast<uint8_t*>(vga_memory); }

// A byte stored at window offset o (below 0x10000) reaching the planes the Map Mask enables.
inline void vga_store8(uint32_t o, uint8_t value) {
  switch (vga_write_form.kind) {
    case VGA_WRITE_ONE_PLANE:
      __atomic_store_n(vga_bytes() + 4 * o + vga_write_form.plane, value, __ATOMIC_RELAXED);
      return;
    case VGA_WRITE_ALL:
      __atomic_store_n(&vga_memory[o], value * 0x01010101u, __ATOMIC_RELAXED);
      return;
    case VGA_WRITE_NONE:
      return;
    case VGA_WRITE_SOME: {
      uint32_t old = __atomic_load_n(&vga_memory[o], __ATOMIC_RELAXED);
      uint32_t m = vga_write_form.mask;
      __atomic_store_n(&vga_memory[o], (old & ~m) | (value * 0x01010101u & m), __ATOMIC_RELAXED);
      return;
    }
    case VGA_WRITE_LATCHES: {
      uint32_t old = __atomic_load_n(&vga_memory[o], __ATOMIC_RELAXED);
      uint32_t m = vga_write_form.mask;
      __atomic_store_n(&vga_memory[o], (old & ~m) | (vga_latches & m), __ATOMIC_RELAXED);
      return;
    }
  }
}

// Four bytes, little-endian, at window offsets o..o+3 (o + 3 below 0x10000).
void vga_store32(uint32_t o, uint32_t value);
// Byte stores at o, o + stride, ... (the last below 0x10000), the write form chosen once.
inline void vga_store8_column(uint32_t o, uint32_t stride, const uint8_t* values, uint32_t count) {
  if (vga_write_form.kind == VGA_WRITE_ONE_PLANE) {
    uint8_t* p = vga_bytes() + 4 * o + vga_write_form.plane;
    for (uint32_t i = 0; i < count; ++i, p += 4 * stride)
      __atomic_store_n(p, values[i], __ATOMIC_RELAXED);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) vga_store8(o + stride * i, values[i]);
}
inline void vga_fill8_column(uint32_t o, uint32_t stride, uint8_t value, uint32_t count) {
  if (vga_write_form.kind == VGA_WRITE_ONE_PLANE) {
    uint8_t* p = vga_bytes() + 4 * o + vga_write_form.plane;
    for (uint32_t i = 0; i < count; ++i, p += 4 * stride) __atomic_store_n(p, value, __ATOMIC_RELAXED);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) vga_store8(o + stride * i, value);
}
// `count` of those stores at o, o + 4, ... (o + 4 * count at most 0x10000).
void vga_store32_repeat(uint32_t o, uint32_t value, uint32_t count);
// A read at window offset o: loads the latches and returns the plane of Read Map Select.
uint8_t vga_load8(uint32_t o);
// `count` pairs of vga_load8(from + i) and vga_store8(to + i, the byte loaded), i from 0 up
// (from + count and to + count at most 0x10000); in write mode 1 a word copy a pair.
void vga_copy8(uint32_t from, uint32_t to, uint32_t count);

// Power-on state: text mode, registers cleared, memory left as it is; registers the
// Sequencer, Graphics Controller and CRT Controller ports and Input Status 1 (0x3DA).
void vga_attach(const MachineConfig* config);
// The mode sets of the BIOS video service.
void vga_set_graphics_mode(bool clear_memory);
void vga_set_text_mode();
bool vga_text_mode();

// The start address latched at a retrace: makes sure retraces 0..count-1 have latched (each
// latch takes the CRTC start address as it is now) and returns the latched address.
uint16_t vga_latch_start_address(int64_t count);

// The vertical retraces as they begin: the time of the next one that has not begun, and
// beginning the newest one started by now (a late real clock skips those it missed): its
// number and the start address it latched. False when none has started since the last.
int64_t vga_next_retrace_ns();
bool vga_begin_retrace(int64_t now_ns, uint64_t* number, uint16_t* start_address);

// For the hosts' look at video memory (machine.h), from any thread: `count` window offsets
// from `start` on, wrapping at the window's end, into out as 4 * count bytes in the memory's
// own interleaved order; and the start address latched at the newest retrace.
void vga_copy_memory(uint16_t start, uint8_t* out, uint32_t count);
uint16_t vga_latched_start_address();
