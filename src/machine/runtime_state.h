// The runtime library's own state in the modelled PC (private to the machine).
#pragma once

// Restarts the random generator.
void runtime_reset();
