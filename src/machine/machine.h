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
// timer interrupts, does the scan-out at every vertical retrace and runs the hosts' scheduled
// events; key events come from the host's thread. In virtual time there is no clock thread:
// time stands still while the program computes and jumps forward in its waits (a poll of Input
// Status 1, cpu_idle, console_wait_key), which run everything that falls due on the program
// thread.
//
// Inside, the machine is built in layers, each calling only those below it (HACKING.md):
// types (machine_types.h, program_types.h, display_timing.h, keys.h, rom_font.h); the clock and
// its one event queue (clock.h); the port bus (port_bus.h); interrupts (interrupts.h); the
// devices (timer chip, keyboard controller, DAC, VGA, text screen, memory decode); display out
// (scan_out.h); the BIOS, the extender and the runtime library; and machine.cpp, which puts them
// together. What each thread owns:
// - the program thread: the devices' registers and port state, video memory writes, the
//   console and its sink, the key-wait hook, virtual time;
// - the clock thread (real time only): running the events, hence the retraces' scan-out and
//   the frame and retrace sinks, the timer's ticks, the hosts' scheduled events;
// - any thread: key events, quit, pause and single frames, scheduling host events, setting
//   sinks and the port watcher.
// The locks are what those other threads need: the interrupt lock (cli/sti and delivery), the
// clock's queue, event and pause locks, the timer's count, the keyboard controller's byte queue, the
// BIOS key buffer, the frame sinks' and the console sink's locks, and the port watcher's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/display_timing.h"
#include "machine/keys.h"
#include "machine/machine_types.h"

// The clock kinds and the configuration (ClockKind, MachineConfig), the scan-out frame
// (ScanFrame) and the retrace view (RetraceView), the display timing (DISPLAY_DOT_CLOCK_HZ,
// DISPLAY_FRAME_DOTS, VGA_FRAME_NS) and the callbacks' types are in machine_types.h and
// display_timing.h, included here.

// The ROM font's 8x8 glyph of a code (0..127; taken modulo 128): 8 rows, top first, bit 7 the
// leftmost pixel. For hosts that draw text of their own over the picture.
const uint8_t* machine_font_glyph(int code);

// A scan-out is a ScanFrame (machine_types.h): one a frame of the display, DISPLAY_FRAME_DOTS
// dots of its DISPLAY_DOT_CLOCK_HZ dot clock (about 70.09 Hz). Hosts that keep time by frames
// (recordings) count in dots to stay exact.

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
void machine_set_frame_sink(FrameSink sink, void* context);

// For hosts that need the picture only when it changes (the headless host): a retrace sink is
// called at the start of every vertical retrace, like a frame sink, but before anything is
// scanned out. In graphics mode it sees the latched page as 320x400 palette indices in screen
// order and the 256 colours that scan-out would give them (RGBA words as in ScanFrame, R in the
// low byte), so that it can tell a new picture from a repeated one without a scan-out; during
// the call, machine_scan_out gives the retrace's ScanFrame (made on the first call). Everything
// is valid only during the call. While a retrace sink is set the frame sink is not called.
void machine_set_retrace_sink(RetraceSink sink, void* context);
const ScanFrame* machine_scan_out();
// The same for a host that needs only colour numbers and palette (a GIF): in graphics mode
// the frame's rgba is left as it was, which saves converting the page; a later
// machine_scan_out in the same call fills it.
const ScanFrame* machine_scan_out_numbers();
void machine_set_console_sink(ConsoleSink sink, void* context);
void machine_set_key_wait_hook(KeyWaitHook hook, void* context);

// The machine clock in nanoseconds since reset.
int64_t machine_now_ns();
// Virtual time, from the key-wait hook only: lets the machine's time run on to t_ns (timer
// ticks, retraces and scheduled host events happen on the way), as a wait of the program would.
void machine_run_until(int64_t t_ns);

// Real time: starts and stops the clock thread (timer interrupts and scan-out). machine_reset
// and machine_stop_clock stop it; stopping a stopped clock does nothing.
void machine_start_clock();
void machine_stop_clock();

// Real and paced time: pause and single frames. A paused machine's clock stands still: no
// timer interrupt, no retrace, no scan-out, and the program's clocks leave the pause out; the
// program thread only waits (its retrace and display waits find no change). Key events still
// arrive on the real clock; on the paced one they wait for the machine to go on, and are then
// taken in as if pressed at that moment. machine_step_frame lets a paused machine run on up to
// the start of its next vertical retrace, with that retrace's scan-out, and pauses it there
// again; while it runs, a further step does nothing. machine_paused is true from
// machine_set_paused(true) to (false), single frames included. Any thread but the clock thread
// (a frame sink); nothing in plain virtual time.
void machine_set_paused(bool paused);
bool machine_paused();
void machine_step_frame();

// A host event: fn(context) runs when the clock reaches at_ns (in virtual and paced time during
// an advance, on the program thread; in real time on the clock thread). Events at the same time
// run in the order scheduled, after the machine's own events then. At most 4096 pending;
// returns false when full. Any thread.
bool machine_schedule(int64_t at_ns, HostEvent fn, void* context);

// A key (a code of keys.h) goes down (again, for a typematic repeat) or up. The keyboard controller sends its
// set-1 bytes (an 0xE0 prefix first for extended keys, bit 7 set in a break code), one
// keyboard interrupt per byte, delivered before this returns (called by a thread that has
// interrupts disabled itself, when that thread enables them). Any thread.
void machine_key_event(int key, bool down);
// Releases every key that is down (focus lost, quit).
void machine_release_all_keys();

// Paced clock: told of every key change the keyboard takes in from the host, on the program
// thread, as it happens: its machine time (a whole millisecond), the key, and whether it put a
// keystroke into the BIOS buffer during a console key wait (it answers that wait).
void machine_set_key_record_hook(KeyRecordHook hook, void* context);

// An orderly quit (the window was closed): every held key is released, console key waits
// return Escape at once, a pause ends, and Escape is held down with typematic repeats (one make
// code per timer interrupt) so that the frame loop sees it and ends. Any thread.
void machine_request_quit();
bool machine_quit_requested();

// Video memory as it is now, for hosts that show it (the inspector's pages and planes):
// `offsets` window offsets from `start` on (wrapping at the end of the 64 KB window) into out,
// 4 * offsets bytes interleaved: byte 4 * i + p is plane p at offset start + i. A page of the
// 320x400 mode starting at P (32,000 offsets) thus comes out as its pixels in screen order,
// pixel (x, y) at byte y * 320 + x, and its plane p as every fourth byte from byte p. Any
// thread; while the program draws, a read may see some of its stores and not others.
void machine_read_planes(uint16_t start, uint8_t* out, size_t offsets);
// The CRTC start address latched at the newest vertical retrace: where the page shown begins.
// Any thread.
uint16_t machine_shown_start_address();

// The study-mode inspector's watch on the ports: watcher(access, context) is called for every
// port read and write the program makes (its interrupt handlers included), with the machine
// time and the beam's position at the access (PortAccess, machine_types.h). In virtual and paced
// time that is always the program thread; in real time a handler's accesses come from the
// thread delivering its interrupt. nullptr stops the watch. Any thread; without a watcher the
// ports cost one predictable branch more.
void machine_watch_ports(PortWatcher watcher, void* context);
