// The frame timer: the interval timer sped up to about 60 ticks a second, counted by a handler
// on the BIOS user tick hook (vector 0x1C), and the ticks between frames.
#pragma once

#include <atomic>

typedef void (*TickRoutine)(void);

extern std::atomic<int> tick_count;  // ticks since timer_install; written only by the handler
extern TickRoutine tick_callback;    // called on every tick before the count; none here
extern int last_tick_count;          // tick_count as the previous ticks_elapsed saw it
extern int frame_ticks;              // ticks between the last two frames

const int FRAME_TIMER_DIVISOR = 19886;  // 1,193,182 / 19886 = 60.001 ticks a second

void timer_install(TickRoutine routine, int count);
void timer_remove();
int ticks_elapsed();
void timer_set_divisor(int count);
void timer_handler();
