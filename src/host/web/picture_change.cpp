// What a new picture changes of the one shown (see picture_change.h).
#include "host/web/picture_change.h"

#include <cstddef>
#include <cstring>

ChangedRect changed_rect(const uint8_t* a, const uint8_t* b, int width, int height) {
  ChangedRect rect;
  const size_t row = static_cast<size_t>(width);
  int top = 0, bottom = height;
  while (top < height && memcmp(a + top * row, b + top * row, row) == 0) ++top;
  if (top == height) return rect;
  while (memcmp(a + (bottom - 1) * row, b + (bottom - 1) * row, row) == 0) --bottom;
  // Columns: each row between narrows the search to what lies outside the columns found so far.
  int left = width, right = 0;
  for (int y = top; y < bottom; ++y) {
    const uint8_t* p = a + y * row;
    const uint8_t* q = b + y * row;
    int x = 0;
    while (x < left && p[x] == q[x]) ++x;
    left = x;
    int end = width;
    while (end > right && p[end - 1] == q[end - 1]) --end;
    right = end;
  }
  rect.x = left;
  rect.y = top;
  rect.width = right - left;
  rect.height = bottom - top;
  return rect;
}

bool picture_update(ShownPicture* shown, const ScanFrame* frame, ChangedRect* changed) {
  const size_t pixels = static_cast<size_t>(frame->width) * frame->height;
  const size_t colours = static_cast<size_t>(frame->palette_size) * sizeof frame->palette[0];
  const bool same_kind = shown->valid && shown->text_mode == frame->text_mode &&
                         shown->width == frame->width && shown->height == frame->height &&
                         shown->palette_size == frame->palette_size &&
                         memcmp(shown->palette, frame->palette, colours) == 0;
  if (same_kind) {
    *changed = changed_rect(shown->index, frame->index, frame->width, frame->height);
    if (changed->width == 0) return false;
  } else {
    *changed = ChangedRect{0, 0, frame->width, frame->height};
  }
  shown->valid = true;
  shown->text_mode = frame->text_mode;
  shown->width = frame->width;
  shown->height = frame->height;
  shown->palette_size = frame->palette_size;
  memcpy(shown->palette, frame->palette, colours);
  memcpy(shown->index, frame->index, pixels);
  return true;
}
