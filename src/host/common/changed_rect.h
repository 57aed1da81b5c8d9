// Where two pictures of colour numbers differ: the smallest rectangle holding every pixel that
// changed. The GIF writer makes its frames of it, and the page redraws only it.
#pragma once

#include <cstdint>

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
