// The scene state as text in a file, for both hosts' --dump-state: what a replay compares.
#pragma once

#include <string>

// Writes the program's scene state text to path. False with *error ("cannot write the scene
// state to PATH: reason").
bool write_state_dump(const char* path, std::string* error);
