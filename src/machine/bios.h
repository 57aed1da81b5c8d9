// The BIOS of the modelled PC (private to the machine): its own handlers of the timer and
// keyboard interrupts, the time-of-day tick, the keyboard buffer and the video service.
#pragma once

#include <cstdint>

#include "machine/machine_types.h"
#include "machine/program_types.h"

// Puts the BIOS vectors (8, 9 and the user tick hook 0x1C) in place and empties its state.
void bios_attach(const MachineConfig* config);
// Interrupt 0x10: AH = 0 sets the video mode in AL (0x13 or 0x03).
void bios_video_service(RealModeRegisters* registers);
// Timer ticks the BIOS has counted since reset.
uint32_t bios_time_of_day();
// Takes the oldest keystroke from the keyboard buffer: its character code, or -1 when empty.
int bios_take_key();
int bios_buffered_keys();  // keystrokes waiting in the buffer
// Waits (real time) until the buffer holds a key or a quit is requested; returns at once in
// either case.
void bios_wait_for_key();
// Wakes every waiter of bios_wait_for_key to look at the quit request again.
void bios_wake_waiters();
