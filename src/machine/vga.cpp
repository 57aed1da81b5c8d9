// The VGA adapter of the modelled PC: register files, video memory stores and reads, Input
// Status 1 from the display timing, and the start address latched at vertical retrace.
#include "machine/vga.h"

#include <atomic>
#include <cstring>

#include "machine/clock.h"
#include "machine/port_bus.h"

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

// The latched start address in the low 16 bits, and above them how many retraces have
// latched (retraces 0..count-1). The program thread (in a status read) or the clock thread (at
// the retrace) may be first to notice a retrace; whoever is takes the CRTC's address.
std::atomic<uint64_t> latch{0};

// Retraces begun so far (the next one to begin is this number): the thread that runs the
// clock's events only. The next one's start time beside it for the clock's many looks, from
// any thread.
int64_t retraces_begun = 0;
std::atomic<int64_t> next_retrace_ns{display_retrace_start_ns(0)};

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

// All sixteen of write mode 0 (row 0) and of write mode 1 (row 1), looked up at each Map Mask
// write (one a column of a triangle fill).
struct WriteForms {
  VgaWriteForm of[2][16];
  constexpr WriteForms() : of() {
    for (int planes = 0; planes < 16; ++planes) {
      of[0][planes] = planes_form(planes);
      of[1][planes] = VgaWriteForm{VGA_WRITE_LATCHES, 0, planes_form(planes).mask};
    }
  }
};
constexpr WriteForms WRITE_FORMS;

// The write form of the Map Mask `planes` in the write mode the Graphics Mode register holds.
inline const VgaWriteForm& write_form_of(uint8_t planes) {
  return WRITE_FORMS.of[(graphics[GC_MODE] & 0x03) == 1][planes & 0x0F];
}

void update_write_form() { vga_write_form = write_form_of(sequencer[SEQ_MAP_MASK]); }

void update_after_write(uint8_t* group, uint8_t index) {
  if (group == sequencer && index == SEQ_MAP_MASK) update_write_form();
  if (group == graphics && index == GC_MODE) update_write_form();
  if (group == graphics && index == GC_READ_MAP) read_plane = graphics[GC_READ_MAP] & 0x03;
  if (group == crtc && (index == CRTC_START_HIGH || index == CRTC_START_LOW))
    start_address.store(static_cast<uint16_t>(crtc[CRTC_START_HIGH] << 8 | crtc[CRTC_START_LOW]));
}

// Inline, so that a caller with a known group keeps only the checks of that group.
inline void set_register(uint8_t* group, uint8_t index, uint8_t value) {
  group[index] = value;
  update_after_write(group, index);
}

void clear_registers() {
  for (int i = 0; i < 256; ++i) sequencer[i] = graphics[i] = crtc[i] = 0;
  sequencer_index = graphics_index = crtc_index = 0;
}

// Input Status 1 in virtual time. The status is the beam's at the read; the read then tells
// the bus how long that answer stands, and the program's poll runs on to then. A poll reads
// again at the very time its previous read left the clock, so that position is kept: a read at
// that time starts from it rather than converting the time afresh (the same position, as
// display_dots_at(display_time_of_dot(d)) is d). Only the program thread reads the status in
// virtual time.
//
// Where a poll reads next: in the visible area not at every edge of every line but at the
// next position where bit 0 differs that lies in line 399 (its start when the display is
// disabled now, its blanking at dot 640 when it is enabled), and from there at the retrace's
// start, its end and the next frame's start, as the status changes. So every read shows the
// beam as it is at that time, bit 0 alternates in the visible area as it does on every line,
// and bit 3 is seen to change exactly where the retrace starts and ends: a retrace wait takes
// three reads rather than one for each of the frame's 800 edges.
int64_t poll_next_ns = -1;
BeamPosition poll_next_at = {0, 0};
const int64_t LAST_VISIBLE_LINE_DOT = int64_t(DISPLAY_VISIBLE_LINES - 1) * DISPLAY_DOTS_PER_LINE;

uint8_t virtual_status(int64_t* unchanged_until) {
  const int64_t t = clock_now_ns();
  const BeamPosition at = t == poll_next_ns ? poll_next_at : display_beam_at(t);
  BeamPosition next;
  const uint8_t s = display_status(at, &next);
  if (at.in_frame < LAST_VISIBLE_LINE_DOT) {
    const int64_t frame_dot = at.dot - at.in_frame;
    const int64_t in_line399 = s & STATUS_DISPLAY_DISABLED ? 0 : DISPLAY_VISIBLE_DOTS;
    next = BeamPosition{frame_dot + LAST_VISIBLE_LINE_DOT + in_line399,
                        LAST_VISIBLE_LINE_DOT + in_line399};
  }
  poll_next_at = next;
  poll_next_ns = display_time_of_dot(next.dot);
  *unchanged_until = poll_next_ns;
  return s;
}

// Input Status 1 as a real-time read sees it. A polling loop (a read close after one that saw
// the same status) may sleep through the stretches where the status it waits for cannot come:
// a retrace wait in the visible area until the retrace begins, a wait in the vertical blanking
// until the next vertical edge (the retrace, or the visible area of the next frame, which is
// what a display-enable wait after the retrace waits for). The read only says so; the clock
// does the sleeping (clock_poll_until), so the program thread does not spin while the beam
// crosses the screen. Within the visible area a display-enable wait ends within a line
// (horizontal blanking is short) and never sleeps.
//
// A busy poll never misses a retrace: on a PC the polling loop has the processor to itself,
// while here the host may preempt the thread (or oversleep) across the two retrace lines. So
// when a retrace began since the poll's previous read, and that read was recent and saw no
// retrace, this read reports the retrace, as the loop would have seen it.
const int64_t POLL_GAP_NS = 2000000;
const int64_t SAME_POLL_NS = 100000;
// The previous read's time and status; only the program thread reads Input Status 1.
int64_t last_status_read_ns = -1000000000;
uint8_t last_status_read = 0xFF;

// Until when a polling read that saw status s at time t may sleep: the next vertical edge that
// can end its wait, or t itself where the status changes within a line.
int64_t poll_wake_time(int64_t t, uint8_t s) {
  const int64_t line = display_beam_at(t).in_frame / DISPLAY_DOTS_PER_LINE;
  const int64_t retrace = display_retrace_start_ns(display_retraces_started(t));
  if (line < DISPLAY_VISIBLE_LINES) return s == 0 ? retrace : t;
  if (line < DISPLAY_RETRACE_FIRST_LINE) return retrace;
  if (line < DISPLAY_RETRACE_FIRST_LINE + DISPLAY_RETRACE_LINES) return t;
  return display_time_of_dot((display_dots_at(t) / DISPLAY_FRAME_DOTS + 1) * DISPLAY_FRAME_DOTS);
}

uint8_t real_time_status(int64_t* unchanged_until) {
  const int64_t now = clock_now_ns();
  const int64_t previous = last_status_read_ns;
  uint8_t s = display_status_at(now);
  const uint8_t previous_status = last_status_read;
  last_status_read_ns = now;
  last_status_read = s;
  if (s == previous_status && now - previous < SAME_POLL_NS) {
    // The poll may sleep until the status can change: the status read stands until then, so
    // that the next read, however late the sleep ends, counts as the poll's next.
    const int64_t wake = poll_wake_time(now, s);
    *unchanged_until = wake;
    if (wake > now) last_status_read_ns = wake - 1;
  }
  if (now - previous < POLL_GAP_NS && !(s & STATUS_VERTICAL_RETRACE) &&
      !(previous_status & STATUS_VERTICAL_RETRACE) &&
      display_retraces_started(now) > display_retraces_started(previous)) {
    s |= STATUS_VERTICAL_RETRACE | STATUS_DISPLAY_DISABLED;  // as the loop would have seen it
    last_status_read = s;
  }
  vga_latch_start_address(display_retraces_started(now));
  return s;
}

uint8_t status_port_in(uint16_t, int64_t* unchanged_until) {
  return clock_is_virtual() ? virtual_status(unchanged_until) : real_time_status(unchanged_until);
}

// One handler a port, so that a write goes straight to its register: a Map Mask write (two a
// column of every fill) is an index store, then a data store and one table lookup.
void sequencer_index_out(uint16_t, uint8_t value) { sequencer_index = value; }
void sequencer_data_out(uint16_t, uint8_t value) {
  const uint8_t index = sequencer_index;
  sequencer[index] = value;
  // The form from the value itself, not from the register just stored.
  if (index == SEQ_MAP_MASK) vga_write_form = write_form_of(value);
}
// The index and data port of a group in one word write: the index, then its register.
void sequencer_word_out(uint16_t, uint16_t value) {
  sequencer_index = static_cast<uint8_t>(value);
  sequencer_data_out(0, static_cast<uint8_t>(value >> 8));
}
void graphics_index_out(uint16_t, uint8_t value) { graphics_index = value; }
void graphics_data_out(uint16_t, uint8_t value) { set_register(graphics, graphics_index, value); }
void crtc_index_out(uint16_t, uint8_t value) { crtc_index = value; }
void crtc_data_out(uint16_t, uint8_t value) { set_register(crtc, crtc_index, value); }
void graphics_word_out(uint16_t, uint16_t value) {
  graphics_index = static_cast<uint8_t>(value);
  graphics_data_out(0, static_cast<uint8_t>(value >> 8));
}
void crtc_word_out(uint16_t, uint16_t value) {
  crtc_index = static_cast<uint8_t>(value);
  crtc_data_out(0, static_cast<uint8_t>(value >> 8));
}

uint8_t port_read(uint16_t port, int64_t*) {
  switch (port) {
    case 0x3C4: return sequencer_index;
    case 0x3C5: return sequencer[sequencer_index];
    case 0x3CE: return graphics_index;
    case 0x3CF: return graphics[graphics_index];
    case 0x3D4: return crtc_index;
    case 0x3D5: return crtc[crtc_index];
    default: return 0xFF;
  }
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
    // Unless scan-out runs on the clock thread meanwhile, no other thread reads video memory,
    // so a plain fill is race-free; otherwise the words are stored one by one.
    if (!clock_events_on_own_thread()) {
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

void vga_copy8(uint32_t from, uint32_t to, uint32_t count) {
  if (count == 0) return;
  if (vga_write_form.kind != VGA_WRITE_LATCHES) {
    for (uint32_t i = 0; i < count; ++i) vga_store8(to + i, vga_load8(from + i));
    return;
  }
  // Each store writes the latches its load has just filled: the source word itself, through
  // the planes of the Map Mask. In ascending order, so that an overlapping destination meets
  // what the pairs before it stored, as the byte pairs do.
  const uint32_t m = vga_write_form.mask;
  uint32_t latched = 0;
  if (m == 0xFFFFFFFFu) {
    for (uint32_t i = 0; i < count; ++i) {
      latched = __atomic_load_n(&vga_memory[from + i], __ATOMIC_RELAXED);
      __atomic_store_n(&vga_memory[to + i], latched, __ATOMIC_RELAXED);
    }
  } else if (m == 0xFFu || m == 0xFF00u || m == 0xFF0000u || m == 0xFF000000u) {
    // One plane: its bytes alone move. The last pair's load saw its source word as it is now:
    // no later store wrote it (the last store lands elsewhere, or on it with its own byte).
    const int plane = __builtin_ctz(m) / 8;
    uint8_t* bytes = vga_bytes() + plane;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t b = __atomic_load_n(bytes + 4 * (from + i), __ATOMIC_RELAXED);
      __atomic_store_n(bytes + 4 * (to + i), b, __ATOMIC_RELAXED);
    }
    latched = __atomic_load_n(&vga_memory[from + count - 1], __ATOMIC_RELAXED);
  } else {
    for (uint32_t i = 0; i < count; ++i) {
      latched = __atomic_load_n(&vga_memory[from + i], __ATOMIC_RELAXED);
      const uint32_t old = __atomic_load_n(&vga_memory[to + i], __ATOMIC_RELAXED);
      __atomic_store_n(&vga_memory[to + i], (old & ~m) | (latched & m), __ATOMIC_RELAXED);
    }
  }
  vga_latches = latched;
}

void vga_attach(const MachineConfig*) {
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
  latch.store(0);
  retraces_begun = 0;
  next_retrace_ns.store(display_retrace_start_ns(0));
  poll_next_ns = -1;
  last_status_read_ns = -1000000000;
  last_status_read = 0xFF;
  port_bus_attach(0x3C4, 0x3C4, port_read, sequencer_index_out);
  port_bus_attach(0x3C5, 0x3C5, port_read, sequencer_data_out);
  port_bus_attach(0x3CE, 0x3CE, port_read, graphics_index_out);
  port_bus_attach(0x3CF, 0x3CF, port_read, graphics_data_out);
  port_bus_attach(0x3D4, 0x3D4, port_read, crtc_index_out);
  port_bus_attach(0x3D5, 0x3D5, port_read, crtc_data_out);
  port_bus_attach(0x3DA, 0x3DA, status_port_in, nullptr);
  port_bus_attach16(0x3C4, sequencer_word_out);
  port_bus_attach16(0x3CE, graphics_word_out);
  port_bus_attach16(0x3D4, crtc_word_out);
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

uint16_t vga_latch_start_address(int64_t count) {
  uint64_t seen = latch.load();
  while (static_cast<int64_t>(seen >> 16) < count) {
    const uint64_t latched = static_cast<uint64_t>(count) << 16 | start_address.load();
    if (latch.compare_exchange_weak(seen, latched)) return static_cast<uint16_t>(latched);
  }
  return static_cast<uint16_t>(seen);
}

int64_t vga_next_retrace_ns() { return next_retrace_ns.load(std::memory_order_acquire); }

bool vga_begin_retrace(int64_t now_ns, uint64_t* number, uint16_t* start) {
  const int64_t started = display_retraces_started(now_ns);
  if (started <= retraces_begun) return false;
  const int64_t k = started - 1;  // a late real clock shows only the newest retrace
  retraces_begun = k + 1;
  next_retrace_ns.store(display_retrace_start_ns(k + 1), std::memory_order_release);
  *start = vga_latch_start_address(k + 1);
  *number = static_cast<uint64_t>(k);
  return true;
}

void vga_copy_memory(uint16_t start, uint8_t* out, uint32_t count) {
  // Word by word, as scan-out reads it: the program thread may be storing meanwhile.
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t w = __atomic_load_n(&vga_memory[(start + i) & 0xFFFF], __ATOMIC_RELAXED);
    memcpy(out + 4 * i, &w, 4);
  }
}

uint16_t vga_latched_start_address() { return static_cast<uint16_t>(latch.load()); }
