// The I/O port bus of the modelled PC (private to the machine): a table of port handlers that
// the devices register at reset, and a watcher that sees every access. Ports 0..0x3FF are
// decoded, as on the PC's bus; a port that no device registered accepts writes and reads 0xFF.
#pragma once

#include <cstdint>

#include "machine/machine_types.h"

// A device's answer to a read. A device whose answer stays what a polling program would read
// until a later machine time (a status that changes only at the beam's edges) sets
// *unchanged_until to that time, and the bus lets the program's poll run on to it
// (clock_poll_until); otherwise it leaves it alone.
typedef uint8_t (*PortIn)(uint16_t port, int64_t* unchanged_until);
typedef void (*PortOut)(uint16_t port, uint8_t value);
// A word write at port: what the byte writes of its low byte to port and its high byte to
// port + 1 would do, in one call.
typedef void (*PortOut16)(uint16_t port, uint16_t value);

const uint16_t PORT_BUS_PORTS = 0x400;

// Every port unhandled, and no word handler. The watcher stays as set.
void port_bus_reset();
// Ports first..last (inclusive, below PORT_BUS_PORTS) go to the device: reads to in, writes to
// out; nullptr for either leaves that direction unhandled. A later registration of a port
// replaces the earlier one. At reset only.
void port_bus_attach(uint16_t first, uint16_t last, PortIn in, PortOut out);
// Word writes at port (below PORT_BUS_PORTS - 1) go to out, which must do what the byte writes
// to port and port + 1 do; nullptr, or a port no device gave one, makes them two byte writes.
// At reset only, after the byte handlers of both ports (registering either again drops it).
void port_bus_attach16(uint16_t port, PortOut16 out);
// Calls watcher(access, context) for every later port access, on the thread making it, with
// the machine time and the beam's position at the access; nullptr stops. Any thread.
void port_bus_watch(PortWatcher watcher, void* context);
