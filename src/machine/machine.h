// The modelled PC as the hosts drive it: reset and configuration, the one machine clock (real
// or virtual), key events in, scan-out frames and console text out.
//
// The machine has two faces. This header and keys.h are the hosts' face; pc.h, dpmi.h and
// runtime.h are the program's (ports, memory, the interrupt flag, the extender and the runtime
// library, as on a PC). Every other header in machine/ is private to the machine: how the
// display is timed, how the clock steps, the devices behind the ports.
//
// One machine exists per process. The program runs on one thread (the program thread) and sees
// the machine only through its own face. In real time a clock thread of the machine raises the
// timer interrupts and does the scan-out at every vertical retrace; key events come from the
// host's thread. In virtual time there is no clock thread: time stands
// still while the program computes and jumps forward in its waits (a read of Input Status 1,
// cpu_idle, console_wait_key), which run everything that falls due on the program thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/keys.h"

enum ClockKind { CLOCK_REAL, CLOCK_VIRTUAL };

struct MachineConfig {
  ClockKind clock = CLOCK_VIRTUAL;
  bool refuse_direct_access = false;  // the extender refuses dpmi_enable_direct_access
};

// One scan-out: RGBA bytes, rows top to bottom, 4 bytes a pixel (R, G, B, 255). Graphics mode
// gives 320x400 (the page at the latched start address through the DAC, 6-bit values scaled
// to 8 bits with (v << 2) | (v >> 4)); text mode gives 640x400 (80x25 cells of 8x16 pixels,
// the ROM font's 8 rows each shown twice).
const int SCAN_MAX_WIDTH = 640;
const int SCAN_MAX_HEIGHT = 400;
struct ScanFrame {
  int width;
  int height;
  bool text_mode;
  uint64_t number;  // retraces since reset, counting from 0
  uint8_t rgba[SCAN_MAX_WIDTH * SCAN_MAX_HEIGHT * 4];
};

// Puts the machine in its power-on state: BIOS vectors, text mode 3 with a clear screen, timer
// at the BIOS rate, clock at 0, empty keyboard buffer, random generator restarted. Stops a
// running clock thread first. Sinks and hooks stay as set.
void machine_reset(const MachineConfig* config);

// Host callbacks. The frame sink runs at the start of every vertical retrace, on the thread
// that advances the clock (the clock thread in real time, the program thread in virtual time);
// the frame is valid only during the call. The console sink gets every console_write, on the
// program thread. The key-wait hook runs in virtual time when console_wait_key finds the BIOS
// buffer empty after its frame of waiting: the host answers by calling machine_key_event
// (a press and a release). If it puts nothing in the buffer, the wait returns space (32).
typedef void (*FrameSink)(const ScanFrame* frame, void* context);
typedef void (*ConsoleSink)(const char* text, size_t length, void* context);
typedef void (*KeyWaitHook)(void* context);
void machine_set_frame_sink(FrameSink sink, void* context);
void machine_set_console_sink(ConsoleSink sink, void* context);
void machine_set_key_wait_hook(KeyWaitHook hook, void* context);

// The machine clock in nanoseconds since reset.
int64_t machine_now_ns();

// Real time: starts and stops the clock thread (timer interrupts and scan-out). machine_reset
// and machine_stop_clock stop it; stopping a stopped clock does nothing.
void machine_start_clock();
void machine_stop_clock();

// A host event in virtual time: fn(context) runs when the clock reaches at_ns (during an
// advance). Events at the same time run in the order scheduled. At most 4096 pending; returns
// false when full.
typedef void (*HostEvent)(void* context);
bool machine_schedule(int64_t at_ns, HostEvent fn, void* context);


// A key (a code of keys.h) goes down (again, for a typematic repeat) or up. The keyboard controller sends its
// set-1 bytes (an 0xE0 prefix first for extended keys, bit 7 set in a break code), one
// keyboard interrupt per byte, delivered before this returns (called by a thread that has
// interrupts disabled itself, when that thread enables them). Any thread.
void machine_key_event(int key, bool down);
// Releases every key that is down (focus lost, quit).
void machine_release_all_keys();

// An orderly quit (the window was closed): every held key is released, console key waits
// return Escape at once, and Escape is held down with typematic repeats (one make code per
// timer interrupt) so that the frame loop sees it and ends. Any thread.
void machine_request_quit();
bool machine_quit_requested();
