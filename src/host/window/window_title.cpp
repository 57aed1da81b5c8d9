// The window's title (see window_title.h).
#include "host/window/window_title.h"

// The marks are independent and join in a fixed order: recording, pause, key hint.
std::string window_title(bool keys_hint, bool recording, bool paused, uint64_t retrace) {
  std::string title = "polydemo";
  if (recording) title += " \xE2\x97\x8F REC (F7/F8 stops)";
  // The retrace number enters only while paused; otherwise each new frame would make update_title
  // set the window title again.
  if (paused)
    title += ": paused at retrace " + std::to_string(retrace) + " (F9: resume, F10: one frame)";
  if (keys_hint) title += " (F1: keys)";
  return title;
}
