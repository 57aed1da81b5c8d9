// The keyboard and its controller in the modelled PC (private to the machine): a key event
// becomes the set-1 bytes a keyboard sends (an 0xE0 prefix first for extended keys, bit 7 set
// in a break code), queued until interrupt delivery puts each in the data port (0x60) and
// raises IRQ 1 for it. Port 0x61 (port B) keeps the bits written to it.
#pragma once

#include <cstdint>

#include "machine/machine_types.h"

// Power-on state; registers ports 0x60 and 0x61 and IRQ 1 (a byte waiting for the data port).
void keyboard_controller_attach(const MachineConfig* config);
// Queues the bytes of a key going down or up and tracks the held keys. Keys outside the
// machine's key codes (machine.h) are ignored.
void keyboard_send_key(int key, bool down);
// Queues the break codes of every held key.
void keyboard_send_release_all();
// The keys held down (codes of keys.h), in the order a release of all sends their breaks.
int keyboard_held_keys(int* keys, int capacity);
