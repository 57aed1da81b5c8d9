// The I/O port bus of the modelled PC: routes each port to the device that answers it. Ports
// that no device models accept writes and read 0xFF.
#include "machine/clock.h"
#include "machine/dac.h"
#include "machine/host_hooks.h"
#include "machine/keyboard_controller.h"
#include "machine/pc.h"
#include "machine/timer_chip.h"
#include "machine/vga.h"

// The routing, inlined into the bus's plain path and its watched one.
__attribute__((always_inline)) static inline void route_out(uint16_t port, uint8_t value);
__attribute__((always_inline)) static inline uint8_t route_in(uint16_t port);

// The accesses of a watched bus, reported with the time the device took them (a status read
// in virtual time moves the clock on after it answers). Kept out of the plain path.
__attribute__((noinline, cold)) static void watched_out(uint16_t port, uint8_t value) {
  host_port_access(port, value, true, clock_now_ns());
  route_out(port, value);
}

__attribute__((noinline, cold)) static uint8_t watched_in(uint16_t port) {
  const int64_t t = clock_now_ns();
  const uint8_t value = route_in(port);
  host_port_access(port, value, false, t);
  return value;
}

void port_out(uint16_t port, uint8_t value) {
  if (__builtin_expect(host_ports_watched.load(std::memory_order_relaxed), 0))
    return watched_out(port, value);
  route_out(port, value);
}

uint8_t port_in(uint16_t port) {
  if (__builtin_expect(host_ports_watched.load(std::memory_order_relaxed), 0))
    return watched_in(port);
  return route_in(port);
}

static inline void route_out(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x20:
      break;  // end of interrupt: delivery does not wait for it
    case 0x40: case 0x41: case 0x42: case 0x43:
      timer_port_out(port, value);
      break;
    case 0x60: case 0x61:
      keyboard_port_out(port, value);
      break;
    case 0x3C6: case 0x3C7: case 0x3C8: case 0x3C9:
      dac_port_out(port, value);
      break;
    case 0x3C4: case 0x3C5: case 0x3CE: case 0x3CF: case 0x3D4: case 0x3D5:
      vga_port_out(port, value);
      break;
    default:
      break;
  }
}

static inline uint8_t route_in(uint16_t port) {
  switch (port) {
    case 0x60: case 0x61:
      return keyboard_port_in(port);
    case 0x3C6: case 0x3C7: case 0x3C8: case 0x3C9:
      return dac_port_in(port);
    case 0x3C4: case 0x3C5: case 0x3CE: case 0x3CF: case 0x3D4: case 0x3D5: case 0x3DA:
      return vga_port_in(port);
    default:
      return 0xFF;
  }
}
