// The browser host's record of the picture it last handed to the page, and what a new
// retrace's picture changes of it: the page redraws only that part (the flame's flicker, the
// most of what changes while the demo stands still, is about a twentieth of the picture).
#pragma once

#include <cstdint>

#include "host/common/changed_rect.h"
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

// Whether the frame's picture differs from the one shown. If so it becomes the one shown and
// *changed holds every pixel that differs: the whole picture when there was none before or
// its size, mode or colours changed (its pixels' colours then may differ everywhere).
bool picture_update(ShownPicture* shown, const ScanFrame* frame, ChangedRect* changed);
