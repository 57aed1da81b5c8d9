// The demo program's entry point, as the hosts call it.
#pragma once

#include "display/pcx.h"

// The two texture frames cut from the picture at start-up; the textured fill reads them.
extern Bitmap texture;

// Runs the whole program on the machine (which the host has reset and set up): start-up, the
// frame loop until Escape, shutdown and the report. The command line is not read. Returns the
// program's exit status.
int demo_main();
