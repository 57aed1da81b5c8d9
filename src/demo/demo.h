// The demo program's entry point, as the hosts call it.
#pragma once

// Runs the whole program on the machine (which the host has reset and set up): start-up, the
// frame loop until Escape, shutdown and the report. The command line is not read. Returns the
// program's exit status.
int demo_main();
