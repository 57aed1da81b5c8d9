// The VGA adapter of the modelled PC (private to the machine): the four planes behind the
// 64 KB window at 0xA0000, the Sequencer, Graphics Controller and CRT Controller registers,
// Input Status 1 with the display timing, and the start address latched at each retrace.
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

#include "machine/machine.h"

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

// Power-on state: text mode, registers cleared, memory left as it is.
void vga_reset();
// The mode sets of the BIOS video service.
void vga_set_graphics_mode(bool clear_memory);
void vga_set_text_mode();
bool vga_text_mode();

void vga_port_out(uint16_t port, uint8_t value);
uint8_t vga_port_in(uint16_t port);

// Display timing: DISPLAY_DOT_CLOCK_HZ (25.175 MHz), 800 dots x 449 lines a frame (about
// 70.09 Hz).
const int VGA_DOTS_PER_LINE = 800;
const int VGA_LINES_PER_FRAME = 449;
static_assert(int64_t(VGA_DOTS_PER_LINE) * VGA_LINES_PER_FRAME == DISPLAY_FRAME_DOTS,
              "the hosts' face of the machine tells the same frame timing");

// Frame k starts at dot k * 800 * 449 since reset; lines 0..399 are visible
// for their first 640 dots; vertical retrace covers lines 412 and 413.
const int VGA_VISIBLE_LINES = 400;
const int VGA_VISIBLE_DOTS = 640;
const int VGA_RETRACE_FIRST_LINE = 412;
const int VGA_RETRACE_LINES = 2;
const uint8_t VGA_STATUS_DISPLAY_DISABLED = 0x01;
const uint8_t VGA_STATUS_VERTICAL_RETRACE = 0x08;

// Input Status 1 bits 0 and 3 at time t.
uint8_t vga_status_at(int64_t t_ns);
// Start of vertical retrace number k (counting from 0), and how many have started by t.
int64_t vga_retrace_start_ns(int64_t k);
int64_t vga_retraces_started(int64_t t_ns);

// The start address latched at a retrace: makes sure retraces 0..count-1 have latched (each
// latch takes the CRTC start address as it is now) and returns the latched address.
uint16_t vga_latch_start_address(int64_t count);

// The retraces as clock events: the time of the next one that has not run, and running it
// (latch, scan-out, frame sink). Running skips retraces that a late real clock missed.
int64_t vga_next_retrace_ns();
void vga_run_retrace(int64_t now_ns);
