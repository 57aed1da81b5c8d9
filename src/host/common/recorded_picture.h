// What the hosts' recorders keep of a scan-out (the window's F7 GIF and F8 video, the headless
// host's PNG files and overlay): its colour numbers and palette, which is all an encoder needs,
// and the test of whether a retrace brought anything new.
#pragma once

#include "machine/machine.h"

// True when b shows the same picture as a: the same size, palette entries and colour numbers.
bool recorded_picture_same(const ScanFrame* a, const ScanFrame* b);

// Copies from's size, mode, number, palette and colour numbers into to, and its RGBA bytes too
// when with_colours.
void recorded_picture_copy(ScanFrame* to, const ScanFrame* from, bool with_colours = false);
