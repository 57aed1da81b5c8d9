// The demo program as the hosts see it: its entry point and the state text for checks after a
// run. Hosts include nothing else of the program.
#pragma once

// Runs the whole program on the machine (which the host has reset and set up): start-up, the
// frame loop until Escape, shutdown and the report. The command line is not read. Returns the
// program's exit status.
int demo_main();

// A short text of the scene state for checks after a run: the object angles, rotation mode,
// travel direction, both positions, the cube's vertex 12, the camera position and the
// flame's active flag, one "name values" line each. Writes at most capacity - 1 characters and
// a terminator; returns the number of characters written.
int format_scene_state(char* buffer, int capacity);
