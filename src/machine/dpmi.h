// The DOS extender (DPMI host) services that the machine provides: direct access to memory,
// locking, protected-mode interrupt vectors with their wrappers, and real-mode interrupts.
// The program reaches them through its own thin layer (devices/extender.h).
#pragma once

#include <cstdint>

#include "machine/program_types.h"

// The code selector that every routine of the program lives in.
const uint16_t DPMI_CODE_SELECTOR = 0x0008;

// Asks for unprotected access to all memory. 1 when granted, 0 when the host refuses (a
// machine configured to refuse, see machine.h).
int dpmi_enable_direct_access();
void dpmi_disable_direct_access();
// Linear base address of the program's segment: physical A is reached at A - base. Always 0.
uint32_t dpmi_segment_base();

// Locking memory resident. Nothing is ever paged out here; the calls are accepted and counted.
void dpmi_lock_linear(const void* address, uint32_t length);

// Protected-mode interrupt vectors 0..255. A vector holds the routine that runs when the
// interrupt is raised (nullptr: nothing runs). Out-of-range vector numbers are ignored; get
// then yields nullptr.
InterruptRoutine dpmi_get_vector(int vector);
void dpmi_set_vector(int vector, InterruptRoutine routine);

// Interrupt wrappers: a wrapper saves the interrupted state, runs its routine and returns from
// the interrupt. Here the machine's interrupt delivery does the saving, so a wrapper is a
// handle on its routine. dpmi_make_wrapper returns a handle (> 0), or 0 when all 16 are in use;
// dpmi_wrapper_entry gives the entry to put in a vector (nullptr for a free or bad handle).
int dpmi_make_wrapper(InterruptRoutine routine);
InterruptRoutine dpmi_wrapper_entry(int handle);
void dpmi_free_wrapper(int handle);

// Runs a real-mode interrupt with the given registers. The machine serves interrupt 0x10
// function 0x00 (set video mode) for modes 0x13 (320x200x256, which the program then unchains
// into the planar 320x400 mode) and 0x03 (80x25 text); other calls do nothing.
void dpmi_real_mode_interrupt(int number, RealModeRegisters* registers);
