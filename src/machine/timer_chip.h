// The interval timer (8253/8254) of the modelled PC, channel 0 (private to the machine): the
// mode byte at port 0x43, the count at port 0x40 (low byte, then high byte), and the ticks it
// gives, 1,193,182 / count a second (count 0 means 65536). Each tick raises IRQ 0.
#pragma once

#include <cstdint>

const int64_t TIMER_INPUT_HZ = 1193182;
const int TIMER_BIOS_COUNT = 65536;

// Power-on state: the BIOS count, loaded at time 0.
void timer_reset();
void timer_port_out(uint16_t port, uint8_t value);
// The count channel 0 runs with now (1..65536).
int timer_count();
// Time of the next tick, and counting it as given.
int64_t timer_next_tick_ns();
void timer_count_tick();
// Skips the ticks due by t (a real clock that fell far behind).
void timer_skip_to(int64_t t_ns);
