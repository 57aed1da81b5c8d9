// The keyboard and its controller in the modelled PC (private to the machine): a key event
// becomes the set-1 bytes a keyboard sends (an 0xE0 prefix first for extended keys, bit 7 set
// in a break code), queued until interrupt delivery puts each in the data port (0x60) and
// raises IRQ 1 for it. Port 0x61 (port B) keeps the bits written to it.
#pragma once

#include <cstdint>

void keyboard_controller_reset();
// Queues the bytes of a key going down or up and tracks the held keys. Keys outside the
// machine's key codes (machine.h) are ignored.
void keyboard_send_key(int key, bool down);
// Queues the break codes of every held key.
void keyboard_send_release_all();
// The keys held down (codes of keys.h), in the order a release of all sends their breaks.
int keyboard_held_keys(int* keys, int capacity);
// Whether a byte waits for its interrupt, and moving the next one into the data port.
bool keyboard_byte_waiting();
bool keyboard_take_byte();

void keyboard_port_out(uint16_t port, uint8_t value);
uint8_t keyboard_port_in(uint16_t port);
