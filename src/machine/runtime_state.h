// The runtime library's own state in the modelled PC (private to the machine).
#pragma once

// Restarts the random generator.
void runtime_reset();
// True while the program is in console_wait_key.
bool runtime_in_key_wait();
