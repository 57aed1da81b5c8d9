// The PC as the program sees it: I/O ports, the physical address space, the interrupt flag and
// an idle hint for busy waits. This is the only hardware interface of the program; everything
// behind it (VGA, DAC, timer chip, keyboard controller, ROM, clocks) is the modelled machine.
//
// Thread safety: port and memory accesses come from the program thread, except the ports that
// interrupt handlers use (0x20, 0x60, 0x61), which are safe from the thread that delivers the
// interrupt. Video memory may be written while the machine scans it out.
#pragma once

#include <cstdint>

// I/O port bus. Ports that the machine does not model accept writes and read 0xFF.
void port_out(uint16_t port, uint8_t value);
uint8_t port_in(uint16_t port);
// A word written to a port (out dx, ax): the low byte to port, then the high byte to port + 1,
// as two byte writes (an index and its data register in one instruction).
void port_out16(uint16_t port, uint16_t value);

// Physical memory, addressed as the program's flat segment (the extender's segment base is 0).
// 0xA0000..0xAFFFF is the VGA window (writes go to every plane enabled in the Sequencer's Map
// Mask; reads return the plane chosen by the Graphics Controller's Read Map Select),
// 0xB8000..0xBFFFF the text screen (character, attribute pairs), 0xF0000..0xFFFFF the ROM (with
// the 8x8 font at 0xFFA6E). Stores elsewhere are ignored and loads there return 0.
// mem_store32 stores four bytes little-endian, as an x86 does.
void mem_store8(uint32_t address, uint8_t value);
void mem_store32(uint32_t address, uint32_t value);
// `count` byte stores at address, address + stride, ...: the memory ends up as after that many
// mem_store8 calls, with the planes of the Map Mask chosen once for the whole run (a column of
// the planar page). mem_fill8_column stores one value, mem_store8_column values[0..count-1].
void mem_store8_column(uint32_t address, uint32_t stride, const uint8_t* values, uint32_t count);
void mem_fill8_column(uint32_t address, uint32_t stride, uint8_t value, uint32_t count);
// The same with the values made one by one as they are stored: next() is called `count` times,
// in order, and its values stored at address, address + stride, ... (a textured column, whose
// texels need no buffer between the lookup and the store).
template <typename Next>
void mem_store8_column_from(uint32_t address, uint32_t stride, uint32_t count, Next next);
// `count` stores of the same 32-bit value at address, address + 4, ...: the memory ends up as
// after that many mem_store32 calls, but the machine handles the block as one (a page clear
// is one fill of the planes the Map Mask enables).
void mem_store32_repeat(uint32_t address, uint32_t value, uint32_t count);
uint8_t mem_load8(uint32_t address);
// `count` pairs of a load at source + i and a store of the byte loaded at destination + i, for
// i from 0 up: memory and the VGA's latches end up as after those mem_load8 and mem_store8
// calls (a destination overlapping the source from above meets bytes already stored), but the
// machine handles a run within the VGA window as one. In write mode 1 that is the latched
// copy, four plane bytes a pair.
void mem_copy8(uint32_t source, uint32_t destination, uint32_t count);

// The interrupt flag (cli / sti). Disabling takes the machine's one interrupt lock, so no
// interrupt handler runs until the matching enable; nested pairs are allowed, and an enable
// without a disable does nothing. Interrupt handlers run with the lock held.
void cpu_disable_interrupts();
void cpu_enable_interrupts();

// Called by the program in every busy wait on state that only an interrupt can change (a key
// release). Lets the machine's time go on: in virtual time it advances to the next event, in
// real time it yields the processor briefly.
void cpu_idle();

// Where a run of `count` byte stores from address at `stride` lands, for the runs that reach
// a single plane of the VGA window: the first byte of the machine's video memory that they
// change, the following ones *step bytes apart. nullptr for every other run (the Map Mask
// enables no plane or several, the latches are written, the run leaves the window), which then
// goes through mem_store8. For mem_store8_column_from; nothing else may keep the pointer.
uint8_t* mem_single_plane_column(uint32_t address, uint32_t stride, uint32_t count,
                                 uint32_t* step);

// The single plane of video memory that byte stores reach now, for many runs stored between
// two port writes: while no port is written, the byte store to an address in [first, end)
// lands at base + (address - first) * MEM_PLANE_SCALE. base is nullptr when stores reach no
// single plane (the Map Mask enables none or several, the latches are written); runs then go
// through mem_store8_column_from. Nothing may keep it past the next port write or machine
// reset.
const uint32_t MEM_PLANE_SCALE = 4;  // the machine keeps the four planes' bytes side by side
struct MemSinglePlane {
  uint8_t* base;
  uint32_t first, end;
};
MemSinglePlane mem_single_plane();

// `count` values of next() stored at p, p + step, ...: the byte stores of a run into the one
// plane mem_single_plane or mem_single_plane_column gives.
template <typename Next>
inline void mem_store8_run(uint8_t* p, uintptr_t step, uint32_t count, Next next) {
  // Scan-out may read video memory on another thread meanwhile: relaxed atomic stores.
  // An odd row first, then two a turn: half the loop's turns, and at most one branch more
  // whose way depends on the count (four a turn, with up to three rows before, was slower).
  uint32_t i = count;
  if ((i & 1) != 0) {
    __atomic_store_n(p, next(), __ATOMIC_RELAXED);
    --i;
    p += step;
  }
  for (; i != 0; i -= 2, p += 2 * step) {
    __atomic_store_n(p, next(), __ATOMIC_RELAXED);
    __atomic_store_n(p + step, next(), __ATOMIC_RELAXED);
  }
}

template <typename Next>
void mem_store8_column_from(uint32_t address, uint32_t stride, uint32_t count, Next next) {
  uint32_t step;
  if (uint8_t* p = mem_single_plane_column(address, stride, count, &step)) {
    // The step copied, so that the compiler need not read it again after every byte store
    // (a byte store may change any object whose address has been taken).
    mem_store8_run(p, uintptr_t{step}, count, next);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) mem_store8(address + stride * i, next());
}
