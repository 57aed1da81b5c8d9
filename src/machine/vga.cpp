// The VGA adapter of the modelled PC: register files, video memory stores and reads, Input
// Status 1 from the display timing, and the start address latched at vertical retrace.
#include "machine/vga.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "machine/clock.h"
#include "machine/machine.h"
#include "machine/scan_out.h"

alignas(64) uint32_t vga_memory[VGA_WINDOW_BYTES];
VgaWriteForm vga_write_form = {VGA_WRITE_ALL, 0, 0xFFFFFFFFu};
uint32_t vga_latches = 0;

namespace {

// Index/data register groups. Only the program thread reaches them through the port bus.
uint8_t sequencer[256], graphics[256], crtc[256];
uint8_t sequencer_index, graphics_index, crtc_index;

const uint8_t SEQ_MAP_MASK = 0x02, SEQ_MEMORY_MODE = 0x04;
const uint8_t GC_READ_MAP = 0x04, GC_MODE = 0x05, GC_MISC = 0x06;
const uint8_t CRTC_MAX_SCAN_LINE = 0x09, CRTC_START_HIGH = 0x0C, CRTC_START_LOW = 0x0D,
              CRTC_UNDERLINE = 0x14, CRTC_MODE_CONTROL = 0x17;

int read_plane = 0;
// What other threads read: the start address as the CRTC holds it, and the mode.
std::atomic<uint16_t> start_address{0};
std::atomic<bool> text_mode{true};

// The latched start address: retraces 0..latched_count-1 have latched. The program thread (in
// a status read) or the clock thread (at the retrace) may be first to notice a retrace.
std::mutex latch_mutex;
std::atomic<int64_t> latched_count{0};
std::atomic<uint16_t> latched_start{0};

// Retraces run as clock events so far (the next one to run is this number).
std::atomic<int64_t> retraces_run{0};

// Real time: when the last status read happened and what it saw, to tell a polling loop from
// a single read.
std::atomic<int64_t> last_status_read_ns{-1000000000};
std::atomic<uint8_t> last_status_read{0xFF};

const int64_t DOTS_PER_FRAME = int64_t(VGA_DOTS_PER_LINE) * VGA_LINES_PER_FRAME;
const int64_t RETRACE_DOT = int64_t(VGA_RETRACE_FIRST_LINE) * VGA_DOTS_PER_LINE;

// The dot clock is 25.175 MHz = 1007 dots per 40,000 ns exactly. Dots since reset at time t
// (rounded down) and the first time at which dot d has begun; split to stay inside 64 bits.
int64_t dots_at(int64_t t) { return t / 40000 * 1007 + t % 40000 * 1007 / 40000; }
int64_t time_of_dot(int64_t d) { return d / 1007 * 40000 + (d % 1007 * 40000 + 1006) / 1007; }

// The start time of retrace number retraces_run, kept beside it for the many status reads that
// ask for it.
std::atomic<int64_t> next_retrace_ns{time_of_dot(RETRACE_DOT)};

uint8_t status_of_position(int64_t in_frame) {
  int line = static_cast<int>(in_frame / VGA_DOTS_PER_LINE);
  int dot = static_cast<int>(in_frame % VGA_DOTS_PER_LINE);
  uint8_t s = 0;
  if (line >= VGA_VISIBLE_LINES || dot >= VGA_VISIBLE_DOTS) s |= VGA_STATUS_DISPLAY_DISABLED;
  if (line >= VGA_RETRACE_FIRST_LINE && line < VGA_RETRACE_FIRST_LINE + VGA_RETRACE_LINES)
    s |= VGA_STATUS_VERTICAL_RETRACE;
  return s;
}

// The write form of write mode 0 with the given planes enabled (the Map Mask's low four bits).
constexpr VgaWriteForm planes_form(int planes) {
  uint32_t lanes = 0;
  for (int p = 0; p < 4; ++p)
    if (planes & (1 << p)) lanes |= 0xFFu << (8 * p);
  if (planes == 0) return VgaWriteForm{VGA_WRITE_NONE, 0, lanes};
  if (planes == 0x0F) return VgaWriteForm{VGA_WRITE_ALL, 0, lanes};
  if ((planes & (planes - 1)) == 0) {
    int plane = 0;
    while (!(planes & (1 << plane))) ++plane;
    return VgaWriteForm{VGA_WRITE_ONE_PLANE, plane, lanes};
  }
  return VgaWriteForm{VGA_WRITE_SOME, 0, lanes};
}

// All sixteen, looked up at each Map Mask write (one a column of a triangle fill).
struct PlanesForms {
  VgaWriteForm of[16];
  constexpr PlanesForms() : of() {
    for (int planes = 0; planes < 16; ++planes) of[planes] = planes_form(planes);
  }
};
constexpr PlanesForms PLANES_FORMS;

void update_write_form() {
  vga_write_form = PLANES_FORMS.of[sequencer[SEQ_MAP_MASK] & 0x0F];
  if ((graphics[GC_MODE] & 0x03) == 1) {
    vga_write_form.kind = VGA_WRITE_LATCHES;
    vga_write_form.plane = 0;
  }
}

void update_after_write(uint8_t* group, uint8_t index) {
  if (group == sequencer && index == SEQ_MAP_MASK) update_write_form();
  if (group == graphics && index == GC_MODE) update_write_form();
  if (group == graphics && index == GC_READ_MAP) read_plane = graphics[GC_READ_MAP] & 0x03;
  if (group == crtc && (index == CRTC_START_HIGH || index == CRTC_START_LOW))
    start_address.store(static_cast<uint16_t>(crtc[CRTC_START_HIGH] << 8 | crtc[CRTC_START_LOW]));
}

void set_register(uint8_t* group, uint8_t index, uint8_t value) {
  group[index] = value;
  update_after_write(group, index);
}

void clear_registers() {
  for (int i = 0; i < 256; ++i) sequencer[i] = graphics[i] = crtc[i] = 0;
  sequencer_index = graphics_index = crtc_index = 0;
}

// Input Status 1 as a real-time read sees it. A polling loop (a read close after one that saw
// the same status) sleeps through the stretches where the status it waits for cannot come: a
// retrace wait in the visible area sleeps until the retrace begins, a wait in the vertical
// blanking until the next vertical edge (the retrace, or the visible area of the next frame,
// which is what a display-enable wait after the retrace waits for). So the program thread does
// not spin while the beam crosses the screen. Within the visible area a display-enable wait
// ends within a line (horizontal blanking is short) and never sleeps.
//
// A busy poll never misses a retrace: on a PC the polling loop has the processor to itself,
// while here the host may preempt the thread (or oversleep) across the two retrace lines. So
// when a retrace began since the poll's previous read, and that read was recent and saw no
// retrace, this read reports the retrace, as the loop would have seen it.
const int64_t POLL_GAP_NS = 2000000;
// Sleeps shorter than this are not worth taking; such waits poll.
const int64_t MIN_SLEEP_NS = 100000;

// When a polling read that saw status s at time t may sleep until: the next vertical edge that
// can end its wait, or -1 where the status changes within a line.
int64_t poll_wake_time(int64_t t, uint8_t s) {
  const int64_t dot = dots_at(t);
  const int64_t line = dot % DOTS_PER_FRAME / VGA_DOTS_PER_LINE;
  const int64_t retrace = vga_retrace_start_ns(vga_retraces_started(t));
  if (line < VGA_VISIBLE_LINES) return s == 0 ? retrace : -1;
  if (line < VGA_RETRACE_FIRST_LINE) return retrace;
  if (line < VGA_RETRACE_FIRST_LINE + VGA_RETRACE_LINES) return -1;
  return time_of_dot((dot / DOTS_PER_FRAME + 1) * DOTS_PER_FRAME);
}

uint8_t polled_status(int64_t t_ns, int64_t* edge_ns);

uint8_t real_time_status() {
  // While the machine is paused nothing can change: a poll waits a little at each read rather
  // than spin.
  if (clock_paused()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  int64_t now = clock_now_ns();
  int64_t previous = last_status_read_ns.exchange(now, std::memory_order_relaxed);
  uint8_t s = vga_status_at(now);
  uint8_t previous_status = last_status_read.exchange(s, std::memory_order_relaxed);
  const bool polling = now - previous < POLL_GAP_NS;
  if (s == previous_status && now - previous < 100000) {
    const int64_t wake = poll_wake_time(now, s);
    if (wake - now > MIN_SLEEP_NS) {
      std::this_thread::sleep_for(std::chrono::nanoseconds(wake - now));
      now = clock_now_ns();
      s = vga_status_at(now);
    }
  }
  if (polling && !(s & 0x08) && !(previous_status & 0x08) &&
      vga_retraces_started(now) > vga_retraces_started(previous))
    s |= 0x09;  // in vertical retrace, and so in blanking
  last_status_read_ns.store(now, std::memory_order_relaxed);
  last_status_read.store(s, std::memory_order_relaxed);
  vga_latch_start_address(vga_retraces_started(now));
  return s;
}

}  // namespace

void vga_store32(uint32_t o, uint32_t value) {
  uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  switch (vga_write_form.kind) {
    case VGA_WRITE_ALL:
      for (int i = 0; i < 4; ++i)
        __atomic_store_n(&vga_memory[o + i], b[i] * 0x01010101u, __ATOMIC_RELAXED);
      return;
    case VGA_WRITE_ONE_PLANE: {
      uint8_t* p = vga_bytes() + 4 * o + vga_write_form.plane;
      for (int i = 0; i < 4; ++i) __atomic_store_n(p + 4 * i, b[i], __ATOMIC_RELAXED);
      return;
    }
    default:
      for (int i = 0; i < 4; ++i) vga_store8(o + i, b[i]);
      return;
  }
}

void vga_store32_repeat(uint32_t o, uint32_t value, uint32_t count) {
  const uint32_t words = 4 * count;
  const uint8_t byte = static_cast<uint8_t>(value);
  if (vga_write_form.kind == VGA_WRITE_ALL && value == byte * 0x01010101u) {
    // Every plane byte of the block gets the same value: one fill of the interleaved words.
    // In virtual time no other thread reads video memory, so a plain fill is race-free; in
    // real time scan-out reads it on the clock thread, so the words are stored one by one.
    if (clock_is_virtual()) {
      memset(&vga_memory[o], byte, words * sizeof(uint32_t));
    } else {
      for (uint32_t i = 0; i < words; ++i)
        __atomic_store_n(&vga_memory[o + i], value, __ATOMIC_RELAXED);
    }
    return;
  }
  for (uint32_t i = 0; i < count; ++i) vga_store32(o + 4 * i, value);
}

uint8_t vga_load8(uint32_t o) {
  vga_latches = __atomic_load_n(&vga_memory[o], __ATOMIC_RELAXED);
  return static_cast<uint8_t>(vga_latches >> (8 * read_plane));
}

void vga_reset() {
  clear_registers();
  set_register(sequencer, SEQ_MAP_MASK, 0x03);
  set_register(sequencer, SEQ_MEMORY_MODE, 0x02);
  set_register(graphics, GC_MODE, 0x10);
  set_register(graphics, GC_MISC, 0x0E);
  set_register(crtc, CRTC_MAX_SCAN_LINE, 0x4F);
  set_register(crtc, CRTC_UNDERLINE, 0x1F);
  set_register(crtc, CRTC_MODE_CONTROL, 0xA3);
  read_plane = 0;
  vga_latches = 0;
  text_mode.store(true);
  latched_count.store(0);
  latched_start.store(0);
  retraces_run.store(0);
  next_retrace_ns.store(vga_retrace_start_ns(0));
  last_status_read_ns.store(-1000000000);
  last_status_read.store(0xFF);
}

void vga_set_graphics_mode(bool clear_memory) {
  // The BIOS's 320x200 256-colour mode: chained planes, each row scanned twice, double-word
  // addressing; the program then unchains it and halves the scan lines itself.
  set_register(sequencer, SEQ_MAP_MASK, 0x0F);
  set_register(sequencer, SEQ_MEMORY_MODE, 0x0E);
  set_register(graphics, GC_READ_MAP, 0x00);
  set_register(graphics, GC_MODE, 0x40);
  set_register(graphics, GC_MISC, 0x05);
  set_register(crtc, CRTC_MAX_SCAN_LINE, 0x41);
  set_register(crtc, CRTC_UNDERLINE, 0x40);
  set_register(crtc, CRTC_MODE_CONTROL, 0xA3);
  set_register(crtc, CRTC_START_HIGH, 0x00);
  set_register(crtc, CRTC_START_LOW, 0x00);
  if (clear_memory)
    for (uint32_t& w : vga_memory) __atomic_store_n(&w, 0u, __ATOMIC_RELAXED);
  text_mode.store(false);
}

void vga_set_text_mode() {
  set_register(sequencer, SEQ_MAP_MASK, 0x03);
  set_register(sequencer, SEQ_MEMORY_MODE, 0x02);
  set_register(graphics, GC_READ_MAP, 0x00);
  set_register(graphics, GC_MODE, 0x10);
  set_register(graphics, GC_MISC, 0x0E);
  set_register(crtc, CRTC_MAX_SCAN_LINE, 0x4F);
  set_register(crtc, CRTC_UNDERLINE, 0x1F);
  set_register(crtc, CRTC_MODE_CONTROL, 0xA3);
  set_register(crtc, CRTC_START_HIGH, 0x00);
  set_register(crtc, CRTC_START_LOW, 0x00);
  text_mode.store(true);
}

bool vga_text_mode() { return text_mode.load(std::memory_order_relaxed); }

void vga_port_out(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C4: sequencer_index = value; break;
    case 0x3C5: set_register(sequencer, sequencer_index, value); break;
    case 0x3CE: graphics_index = value; break;
    case 0x3CF: set_register(graphics, graphics_index, value); break;
    case 0x3D4: crtc_index = value; break;
    case 0x3D5: set_register(crtc, crtc_index, value); break;
    default: break;
  }
}

uint8_t vga_port_in(uint16_t port) {
  switch (port) {
    case 0x3C4: return sequencer_index;
    case 0x3C5: return sequencer[sequencer_index];
    case 0x3CE: return graphics_index;
    case 0x3CF: return graphics[graphics_index];
    case 0x3D4: return crtc_index;
    case 0x3D5: return crtc[crtc_index];
    case 0x3DA: {
      if (!clock_is_virtual()) return real_time_status();
      // Virtual time: the status now, then on to the moment it next changes, so that a
      // polling loop walks through the frame edge by edge.
      int64_t edge;
      const uint8_t s = polled_status(clock_now_ns(), &edge);
      machine_advance_to(edge);
      return s;
    }
    default: return 0xFF;
  }
}

uint8_t vga_status_at(int64_t t_ns) {
  if (t_ns < 0) t_ns = 0;
  return status_of_position(dots_at(t_ns) % DOTS_PER_FRAME);
}

namespace {

// The beam's position: dots since reset, and the dot of the frame.
struct BeamAt {
  int64_t dot, in_frame;
};

BeamAt beam_at(int64_t t_ns) {
  const int64_t dot = dots_at(t_ns < 0 ? 0 : t_ns);
  return BeamAt{dot, dot % DOTS_PER_FRAME};
}

// The status at a position of the beam and (in *edge) the first position after it at which
// the status differs. The status changes only where a line starts or its visible part ends:
// within the visible lines at dot 640 (display disabled) and at the next line's start, except
// that the last visible line stays disabled through the blanking lines until the retrace; the
// retrace ends at the line after it, and the blanking after it at the next frame's start.
uint8_t status_and_next_edge(BeamAt at, BeamAt* edge_at) {
  const int64_t line = at.in_frame / VGA_DOTS_PER_LINE;
  const int64_t in_line = at.in_frame % VGA_DOTS_PER_LINE;
  uint8_t s = 0;
  if (line >= VGA_VISIBLE_LINES || in_line >= VGA_VISIBLE_DOTS) s |= VGA_STATUS_DISPLAY_DISABLED;
  if (line >= VGA_RETRACE_FIRST_LINE && line < VGA_RETRACE_FIRST_LINE + VGA_RETRACE_LINES)
    s |= VGA_STATUS_VERTICAL_RETRACE;
  int64_t edge;  // dot of the frame where the status next differs
  if (line < VGA_VISIBLE_LINES - 1 ||
      (line == VGA_VISIBLE_LINES - 1 && in_line < VGA_VISIBLE_DOTS)) {
    edge = in_line < VGA_VISIBLE_DOTS ? line * VGA_DOTS_PER_LINE + VGA_VISIBLE_DOTS
                                      : (line + 1) * VGA_DOTS_PER_LINE;
  } else if (line < VGA_RETRACE_FIRST_LINE) {
    edge = RETRACE_DOT;
  } else if (line < VGA_RETRACE_FIRST_LINE + VGA_RETRACE_LINES) {
    edge = int64_t(VGA_RETRACE_FIRST_LINE + VGA_RETRACE_LINES) * VGA_DOTS_PER_LINE;
  } else {
    edge = DOTS_PER_FRAME;
  }
  edge_at->dot = at.dot - at.in_frame + edge;
  edge_at->in_frame = edge == DOTS_PER_FRAME ? 0 : edge;
  return s;
}

// A status read in virtual time: the status now and (in *edge_ns) the time it next changes,
// from one reading of the beam's position. A polling loop reads again at the very time its
// previous read moved the clock to, so the last edge is kept with its position: a read at that
// time starts from it rather than converting the time afresh (the same position, as
// dots_at(time_of_dot(d)) is d). Only the program thread reads the status in virtual time.
int64_t last_edge_ns = -1;
BeamAt last_edge_at = {0, 0};

uint8_t polled_status(int64_t t_ns, int64_t* edge_ns) {
  const BeamAt at = t_ns == last_edge_ns ? last_edge_at : beam_at(t_ns);
  const uint8_t s = status_and_next_edge(at, &last_edge_at);
  last_edge_ns = time_of_dot(last_edge_at.dot);
  *edge_ns = last_edge_ns;
  return s;
}

}  // namespace

int64_t vga_retrace_start_ns(int64_t k) { return time_of_dot(k * DOTS_PER_FRAME + RETRACE_DOT); }

int64_t vga_retraces_started(int64_t t_ns) {
  if (t_ns < 0) return 0;
  int64_t d = dots_at(t_ns);
  return d < RETRACE_DOT ? 0 : (d - RETRACE_DOT) / DOTS_PER_FRAME + 1;
}

uint16_t vga_latch_start_address(int64_t count) {
  if (latched_count.load() < count) {
    std::lock_guard<std::mutex> hold(latch_mutex);
    if (latched_count.load() < count) {
      latched_start.store(start_address.load());
      latched_count.store(count);
    }
  }
  return latched_start.load();
}

int64_t vga_next_retrace_ns() { return next_retrace_ns.load(std::memory_order_acquire); }

void vga_run_retrace(int64_t now_ns) {
  int64_t k = retraces_run.load();
  int64_t started = vga_retraces_started(now_ns);
  if (started <= k) return;
  k = started - 1;  // a late real clock shows only the newest retrace
  retraces_run.store(k + 1);
  next_retrace_ns.store(vga_retrace_start_ns(k + 1));
  uint16_t start = vga_latch_start_address(k + 1);
  scan_out(static_cast<uint64_t>(k), start);
}
