// How many threads a host's outputs (the GIF's frames, the PNG files) may start beside the run:
// the user's POLYDEMO_OUTPUT_THREADS, and the cores the process may run on, from which each
// output takes its own default.
#pragma once

// The most threads POLYDEMO_OUTPUT_THREADS may ask an output for.
const int OUTPUT_THREADS_MAX = 16;

// POLYDEMO_OUTPUT_THREADS when it is set to a whole number from 0 to OUTPUT_THREADS_MAX (0: the
// output is made on the run's own thread); -1 when it is not set, or to anything else.
int output_threads_asked();
// The cores this process may run on (at least 1).
int output_cores();
