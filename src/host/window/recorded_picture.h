// What the window's recorders (F7's GIF, F8's video) keep of a scan-out: its colour numbers and
// palette, which is all an encoder needs, and the test of whether a retrace brought anything new.
#pragma once

#include "machine/machine.h"

// True when b shows the same picture as a: the same size, palette entries and colour numbers.
bool recorded_picture_same(const ScanFrame* a, const ScanFrame* b);

// Copies from's size, mode, number, palette and colour numbers into to (not its RGBA bytes).
void recorded_picture_copy(ScanFrame* to, const ScanFrame* from);
