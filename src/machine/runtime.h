// The runtime library services of the program's C runtime on the modelled PC: the console
// (text output, clearing the text screen, reading a key without echo), the elapsed-time clock
// of 91 units a second and the pseudo-random generator.
#pragma once

#include <cstddef>

// Formatted output to standard output, as printf. The text goes to the machine's text screen
// (in text mode; in graphics mode it is not drawn) and to the host's console sink. Output is
// at most 1023 characters a call; more is cut. No allocation.
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void console_write(const char* text, size_t length);
// Switches standard output to unbuffered. Console output is never held back here, so this only
// records the request.
void console_set_unbuffered();
// Clears the text screen and puts the cursor home (clrscr). Writes nothing to the sink.
void console_clear();
// Waits until a keystroke is in the BIOS keyboard buffer, removes it and returns its character
// code (getch). While the program's own keyboard handler owns vector 9 no keystroke reaches the
// buffer, so the program waits only before installing it and after removing it. In virtual
// time the wait lasts at least one frame, and the host answers it (machine.h). After a quit
// request it returns at once with Escape (27).
int console_wait_key();

// The elapsed-time clock: 91 units a second since the machine started, independent of the
// timer chip's rate.
long runtime_clock();
const long RUNTIME_CLOCKS_PER_SECOND = 91;

// The runtime's pseudo-random generator: non-negative ints 0..32767, never seeded, so every
// run repeats the same sequence from machine_reset on.
int runtime_rand();
