// The I/O port bus of the modelled PC: the handler table the devices fill at reset, the
// dispatch of port_in and port_out, and the port watcher, which costs one predictable branch
// while none is set.
#include "machine/port_bus.h"

#include <atomic>
#include <mutex>

#include "machine/clock.h"
#include "machine/display_timing.h"
#include "machine/pc.h"

namespace {

uint8_t unhandled_in(uint16_t, int64_t*) { return 0xFF; }
void unhandled_out(uint16_t, uint8_t) {}

// Written at reset only, while the program and the clock thread do not run.
PortIn port_ins[PORT_BUS_PORTS];
PortOut port_outs[PORT_BUS_PORTS];
PortOut16 port_word_outs[PORT_BUS_PORTS];
// The table starts filled, so that ports work before the first reset.
bool table_filled = [] {
  port_bus_reset();
  return true;
}();

std::atomic<bool> watching{false};
std::mutex watch_mutex;
PortWatcher watcher = nullptr;  // with watch_mutex
void* watch_context = nullptr;

void tell_watcher(uint16_t port, uint8_t value, bool write, int64_t t_ns) {
  PortWatcher w;
  void* context;
  {
    std::lock_guard<std::mutex> hold(watch_mutex);
    w = watcher;
    context = watch_context;
  }
  if (!w) return;
  const BeamPosition beam = display_beam_at(t_ns);
  const PortAccess access = {port, value, write, t_ns,
                             static_cast<int>(beam.in_frame / DISPLAY_DOTS_PER_LINE),
                             static_cast<int>(beam.in_frame % DISPLAY_DOTS_PER_LINE)};
  w(&access, context);
}

inline uint8_t read_port(uint16_t port, int64_t* unchanged_until) {
  return port < PORT_BUS_PORTS ? port_ins[port](port, unchanged_until) : 0xFF;
}

inline void write_port(uint16_t port, uint8_t value) {
  if (port < PORT_BUS_PORTS) port_outs[port](port, value);
}

}  // namespace

void port_bus_reset() {
  (void)table_filled;
  for (int p = 0; p < PORT_BUS_PORTS; ++p) {
    port_ins[p] = unhandled_in;
    port_outs[p] = unhandled_out;
    port_word_outs[p] = nullptr;
  }
}

void port_bus_attach(uint16_t first, uint16_t last, PortIn in, PortOut out) {
  for (int p = first; p <= last && p < PORT_BUS_PORTS; ++p) {
    port_ins[p] = in ? in : unhandled_in;
    port_outs[p] = out ? out : unhandled_out;
    // A word handler stands for the byte handlers it was given with, no others.
    port_word_outs[p] = nullptr;
    if (p > 0) port_word_outs[p - 1] = nullptr;
  }
}

void port_bus_attach16(uint16_t port, PortOut16 out) {
  if (port < PORT_BUS_PORTS - 1) port_word_outs[port] = out;
}

void port_bus_watch(PortWatcher w, void* context) {
  std::lock_guard<std::mutex> hold(watch_mutex);
  watcher = w;
  watch_context = context;
  watching.store(w != nullptr, std::memory_order_relaxed);
}

void port_out(uint16_t port, uint8_t value) {
  if (__builtin_expect(watching.load(std::memory_order_relaxed), 0))
    tell_watcher(port, value, true, clock_now_ns());
  write_port(port, value);
}

void port_out16(uint16_t port, uint16_t value) {
  // A watcher sees the two byte writes it would see from two port_out calls.
  if (__builtin_expect(!watching.load(std::memory_order_relaxed), 1) && port < PORT_BUS_PORTS &&
      port_word_outs[port]) {
    port_word_outs[port](port, value);
    return;
  }
  port_out(port, static_cast<uint8_t>(value));
  port_out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

uint8_t port_in(uint16_t port) {
  int64_t unchanged_until = -1;
  if (__builtin_expect(watching.load(std::memory_order_relaxed), 0)) {
    const int64_t t = clock_now_ns();
    const uint8_t value = read_port(port, &unchanged_until);
    tell_watcher(port, value, false, t);
    if (unchanged_until >= 0) clock_poll_until(unchanged_until);
    return value;
  }
  const uint8_t value = read_port(port, &unchanged_until);
  if (unchanged_until >= 0) clock_poll_until(unchanged_until);
  return value;
}
