// The plain types of the modelled PC that the hosts and the machine's layers share: the clock
// kinds and the configuration, the scan-out frame and retrace view, the host callbacks, and the
// record of a port access. Nothing here does anything; machine.h is where the hosts drive them.
#pragma once

#include <cstddef>
#include <cstdint>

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

// One scan-out: RGBA bytes, rows top to bottom, 4 bytes a pixel (R, G, B, 255). Graphics mode
// gives 320x400 (the page at the latched start address through the DAC, 6-bit values scaled
// to 8 bits with (v << 2) | (v >> 4)); text mode gives 640x400 (80x25 cells of 8x16 pixels,
// the ROM font's 8 rows each shown twice). Beside the colours, every pixel's colour number:
// the DAC entry in graphics mode, the text colour (0..15) in text mode, and the palette that
// turns numbers into the same RGBA words, so that a recording can keep the colours exactly.
const int SCAN_MAX_WIDTH = 640;
const int SCAN_MAX_HEIGHT = 400;
struct ScanFrame {
  int width;
  int height;
  bool text_mode;
  uint64_t number;  // retraces since reset, counting from 0
  alignas(64) uint8_t rgba[SCAN_MAX_WIDTH * SCAN_MAX_HEIGHT * 4];  // rows top to bottom
  uint8_t index[SCAN_MAX_WIDTH * SCAN_MAX_HEIGHT];  // colour numbers, rows top to bottom
  int palette_size;                                 // 256 in graphics mode, 16 in text mode
  uint32_t palette[256];  // RGBA words (R in the low byte, alpha 255) of the colour numbers
};

// What a retrace sink sees (machine.h): the latched page as palette indices in screen order
// and its 256 colours, before anything is scanned out.
const int SCAN_PAGE_PIXELS = 320 * 400;
struct RetraceView {
  uint64_t number;     // retraces since reset, counting from 0
  bool text_mode;
  const uint8_t* page;  // graphics mode: SCAN_PAGE_PIXELS indices; text mode: nullptr
  const uint32_t* colours;  // graphics mode: 256 colours; text mode: nullptr
};

// The hosts' callbacks (machine.h says when each runs).
typedef void (*FrameSink)(const ScanFrame* frame, void* context);
typedef void (*RetraceSink)(const RetraceView* view, void* context);
typedef void (*ConsoleSink)(const char* text, size_t length, void* context);
typedef void (*KeyWaitHook)(void* context);
typedef void (*HostEvent)(void* context);
typedef void (*KeyRecordHook)(int64_t at_ns, int key, bool down, bool answers_wait,
                              void* context);

// One port read or write of the program, for a watcher (machine_watch_ports): the port, the
// value written or read, the machine time of the access and where the beam was then (scanline
// 0..448 counted from the first visible line, dot 0..799 of the line).
struct PortAccess {
  uint16_t port;
  uint8_t value;
  bool write;
  int64_t time_ns;
  int scanline;
  int dot;
};
typedef void (*PortWatcher)(const PortAccess* access, void* context);
