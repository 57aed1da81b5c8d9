// SIGINT and SIGTERM in the headless host: the first asks the run to end in order (the machine
// quits as when a window is closed, the outputs are finished), and once they are, the host
// ends by that same signal, so that the shell sees 130 or 143. A second signal ends the host at
// once (outputs still under their temporary names are then left there, never under theirs).
#pragma once

// Installs the handlers.
void stop_signals_install();
// The signal received, or 0.
int stop_signal_received();
// Ends the process by the signal received (nothing when none was).
void stop_signal_end_process();
