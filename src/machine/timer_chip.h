// The interval timer (8253/8254) of the modelled PC, channel 0 (private to the machine): the
// mode byte at port 0x43, the count at port 0x40 (low byte, then high byte), and the ticks it
// gives, 1,193,182 / count a second (count 0 means 65536). Each tick raises IRQ 0.
#pragma once

#include <cstdint>

#include "machine/machine_types.h"

const int64_t TIMER_INPUT_HZ = 1193182;
const int TIMER_BIOS_COUNT = 65536;

// Power-on state (the BIOS count, loaded at time 0); registers the ports, the ticks as clock
// events and IRQ 0. The tick hook stays as set.
void timer_chip_attach(const MachineConfig* config);
// The count channel 0 runs with now (1..65536).
int timer_count();
// Called at every tick after IRQ 0 is raised and before it is delivered (the orderly quit's
// Escape repeat); nullptr for none. At reset only.
void timer_set_tick_hook(void (*hook)());
