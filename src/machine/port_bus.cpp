// The I/O port bus of the modelled PC: routes each port to the device that answers it. Ports
// that no device models accept writes and read 0xFF.
#include "machine/clock.h"
#include "machine/dac.h"
#include "machine/host_hooks.h"
#include "machine/keyboard_controller.h"
#include "machine/pc.h"
#include "machine/timer_chip.h"
#include "machine/vga.h"

static uint8_t route_in(uint16_t port);

void port_out(uint16_t port, uint8_t value) {
  if (host_ports_watched.load(std::memory_order_relaxed))
    host_port_access(port, value, true, clock_now_ns());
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

uint8_t port_in(uint16_t port) {
  if (!host_ports_watched.load(std::memory_order_relaxed)) return route_in(port);
  // The time the device answered at: a status read in virtual time moves the clock on after.
  const int64_t t = clock_now_ns();
  const uint8_t value = route_in(port);
  host_port_access(port, value, false, t);
  return value;
}

static uint8_t route_in(uint16_t port) {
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
