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

// CLOCK_PACED is virtual time kept in step with the host's steady clock: the program runs
// exactly as in virtual time (its computing takes no machine time, everything happens on the
// program thread in its waits), but each timer tick, retrace or host event waits until its time
// has come on the host's clock, and key events from any thread are taken in only at whole
// milliseconds of machine time. A run on it can be replayed in virtual time from the times of
// its key events alone. A program that falls behind the host's clock by more than a tenth of a
// second catches up by moving the clock's start, never by skipping an event.
enum ClockKind { CLOCK_REAL, CLOCK_VIRTUAL, CLOCK_PACED };

struct MachineConfig {
  ClockKind clock = CLOCK_VIRTUAL;
  bool refuse_direct_access = false;  // the extender refuses dpmi_enable_direct_access
};

// The ROM font's 8x8 glyph of a code (0..127; taken modulo 128): 8 rows, top first, bit 7 the
// leftmost pixel. For hosts that draw text of their own over the picture.
const uint8_t* machine_font_glyph(int code);

// One scan-out: RGBA bytes, rows top to bottom, 4 bytes a pixel (R, G, B, 255). Graphics mode
// gives 320x400 (the page at the latched start address through the DAC, 6-bit values scaled
// to 8 bits with (v << 2) | (v >> 4)); text mode gives 640x400 (80x25 cells of 8x16 pixels,
// the ROM font's 8 rows each shown twice). Beside the colours, every pixel's colour number:
// the DAC entry in graphics mode, the text colour (0..15) in text mode, and the palette that
// turns numbers into the same RGBA words, so that a recording can keep the colours exactly.
const int SCAN_MAX_WIDTH = 640;
const int SCAN_MAX_HEIGHT = 400;

// How often scan-outs come: one a frame of the display, DISPLAY_FRAME_DOTS dots of its
// DISPLAY_DOT_CLOCK_HZ dot clock (about 70.09 Hz). Hosts that keep time by frames (recordings)
// count in dots to stay exact.
const int64_t DISPLAY_DOT_CLOCK_HZ = 25175000;
const int64_t DISPLAY_FRAME_DOTS = 800 * 449;
const int64_t VGA_FRAME_NS = 14268123;  // DISPLAY_FRAME_DOTS / DISPLAY_DOT_CLOCK_HZ, rounded
struct ScanFrame {
  int width;
  int height;
  bool text_mode;
  uint64_t number;  // retraces since reset, counting from 0
  uint8_t rgba[SCAN_MAX_WIDTH * SCAN_MAX_HEIGHT * 4];
  uint8_t index[SCAN_MAX_WIDTH * SCAN_MAX_HEIGHT];  // colour numbers, rows top to bottom
  int palette_size;                                 // 256 in graphics mode, 16 in text mode
  uint32_t palette[256];  // RGBA words (R in the low byte, alpha 255) of the colour numbers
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

// For hosts that need the picture only when it changes (the headless host): a retrace sink is
// called at the start of every vertical retrace, like a frame sink, but before anything is
// scanned out. In graphics mode it sees the latched page as 320x400 palette indices in screen
// order and the 256 colours that scan-out would give them (RGBA words as in ScanFrame, R in the
// low byte), so that it can tell a new picture from a repeated one without a scan-out; during
// the call, machine_scan_out gives the retrace's ScanFrame (made on the first call). Everything
// is valid only during the call. While a retrace sink is set the frame sink is not called.
const int SCAN_PAGE_PIXELS = 320 * 400;
struct RetraceView {
  uint64_t number;     // retraces since reset, counting from 0
  bool text_mode;
  const uint8_t* page;  // graphics mode: SCAN_PAGE_PIXELS indices; text mode: nullptr
  const uint32_t* colours;  // graphics mode: 256 colours; text mode: nullptr
};
typedef void (*RetraceSink)(const RetraceView* view, void* context);
void machine_set_retrace_sink(RetraceSink sink, void* context);
const ScanFrame* machine_scan_out();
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

// Paced clock: told of every key change the keyboard takes in from the host, on the program
// thread, as it happens: its machine time (a whole millisecond), the key, and whether it put a
// keystroke into the BIOS buffer during a console key wait (it answers that wait).
typedef void (*KeyRecordHook)(int64_t at_ns, int key, bool down, bool answers_wait,
                              void* context);
void machine_set_key_record_hook(KeyRecordHook hook, void* context);

// Every port access of the program, for a host's inspector: the port, the value written or
// read, the machine time and the beam at that time (scanline 0..448 counted from the first
// visible line, dot 0..799 along it). The watcher is called on the thread that made the
// access, before the machine returns from it; it must not touch the machine.
struct PortAccess {
  uint16_t port;
  uint8_t value;
  bool write;
  int64_t time_ns;
  int scanline;
  int dot;
};
typedef void (*PortWatcher)(const PortAccess* access, void* context);
void machine_watch_ports(PortWatcher watcher, void* context);  // nullptr: stop

// An orderly quit (the window was closed): every held key is released, console key waits
// return Escape at once, a pause ends, and Escape is held down with typematic repeats (one make
// code per timer interrupt) so that the frame loop sees it and ends. Any thread.
void machine_request_quit();
bool machine_quit_requested();
