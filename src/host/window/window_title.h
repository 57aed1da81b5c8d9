// The window's title: the program's name, a mark while a GIF recording runs, a hint at the help
// key until the first key press, and the pause with the retrace on show while the machine is
// paused.
#pragma once

#include <cstdint>
#include <string>

// "polydemo (F1: keys)" before the first key, "polydemo" after; while paused
// "polydemo: paused at retrace N (F9: resume, F10: one frame)"; while recording the name is
// followed by " ● REC (F7 stops)".
std::string window_title(bool keys_hint, bool recording, bool paused, uint64_t retrace);
