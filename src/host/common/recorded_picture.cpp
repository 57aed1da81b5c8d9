// The recorders' copy of a picture (recorded_picture.h).
#include "host/common/recorded_picture.h"

#include <cstring>

bool recorded_picture_same(const ScanFrame* a, const ScanFrame* b) {
  // The sizes must match before the comparisons below, which take their byte counts from a alone;
  // number and text_mode may differ.
  if (a->width != b->width || a->height != b->height || a->palette_size != b->palette_size)
    return false;
  return memcmp(a->palette, b->palette, sizeof(uint32_t) * (size_t)a->palette_size) == 0 &&
         memcmp(a->index, b->index, (size_t)a->width * (size_t)a->height) == 0;
}

void recorded_picture_copy(ScanFrame* to, const ScanFrame* from, bool with_colours) {
  to->width = from->width;
  to->height = from->height;
  to->text_mode = from->text_mode;
  to->number = from->number;
  to->palette_size = from->palette_size;
  memcpy(to->palette, from->palette, sizeof to->palette);
  const size_t pixels = (size_t)from->width * (size_t)from->height;
  memcpy(to->index, from->index, pixels);
  // Four bytes a pixel: 320x200 takes 64000 bytes of index but 256000 here. Without with_colours,
  // to->rgba keeps its earlier bytes and may not match the new index.
  if (with_colours) memcpy(to->rgba, from->rgba, pixels * 4);
}
