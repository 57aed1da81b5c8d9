// What a new picture changes of the one shown (see picture_change.h).
#include "host/web/picture_change.h"

#include <cstddef>
#include <cstring>

bool picture_update(ShownPicture* shown, const ScanFrame* frame, ChangedRect* changed) {
  const size_t pixels = static_cast<size_t>(frame->width) * frame->height;
  const size_t colours = static_cast<size_t>(frame->palette_size) * sizeof frame->palette[0];
  // The order matters: valid guards fields not yet filled, and equal palette sizes make the byte
  // count fit both palettes.
  const bool same_kind = shown->valid && shown->text_mode == frame->text_mode &&
                         shown->width == frame->width && shown->height == frame->height &&
                         shown->palette_size == frame->palette_size &&
                         memcmp(shown->palette, frame->palette, colours) == 0;
  // Both index arrays are compared with one width and height, so this needs same_kind.
  if (same_kind) {
    *changed = changed_rect(shown->index, frame->index, frame->width, frame->height);
    // Zero width means no pixel differs, so the stored picture already equals the frame.
    if (changed->width == 0) return false;
  } else {
    *changed = ChangedRect{0, 0, frame->width, frame->height};
  }
  shown->valid = true;
  shown->text_mode = frame->text_mode;
  shown->width = frame->width;
  shown->height = frame->height;
  shown->palette_size = frame->palette_size;
  // Entries past palette_size keep old values, which the size check above keeps out of
  // comparisons.
  memcpy(shown->palette, frame->palette, colours);
  memcpy(shown->index, frame->index, pixels);
  return true;
}
