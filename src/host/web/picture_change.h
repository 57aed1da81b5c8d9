// The browser host's record of the picture it last handed to the page, and what a new
// retrace's picture changes of it: the page redraws only that part (the flame's flicker, the
// most of what changes while the demo stands still, is about a twentieth of the picture).
#pragma once

#include <cstdint>

#include "machine/machine.h"

// The picture last handed to the page, as colour numbers and palette.
struct ShownPicture {
  bool valid = false;
  bool text_mode = false;
  int width = 0;
  int height = 0;
  int palette_size = 0;
  uint32_t palette[256];
  uint8_t index[SCAN_MAX_WIDTH * SCAN_MAX_HEIGHT];
};

// A rectangle of a picture's pixels; empty when width is 0.
struct ChangedRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The smallest rectangle holding every pixel whose colour number differs between a and b
// (width x height numbers each, rows top to bottom); empty when none does.
ChangedRect changed_rect(const uint8_t* a, const uint8_t* b, int width, int height);

// Whether the frame's picture differs from the one shown. If so it becomes the one shown and
// *changed holds every pixel that differs: the whole picture when there was none before or
// its size, mode or colours changed (its pixels' colours then may differ everywhere).
bool picture_update(ShownPicture* shown, const ScanFrame* frame, ChangedRect* changed);
