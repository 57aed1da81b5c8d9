// Placement arithmetic of the window host (see view_layout.h).
#include "host/window/view_layout.h"

#include <algorithm>
#include <cstdint>

ViewRect fit_4_3(int out_w, int out_h) {
  if (out_w <= 0 || out_h <= 0) return ViewRect{0, 0, 0, 0};
  // 64-bit products: a window is never that large, but the arithmetic should not care.
  int64_t w = out_w, h = out_h;
  if (w * 3 > h * 4) {
    w = h * 4 / 3;  // too wide: bars left and right
  } else {
    h = w * 3 / 4;  // too tall (or exact): bars above and below
  }
  ViewRect r;
  r.w = (int)w;
  r.h = (int)h;
  r.x = (out_w - r.w) / 2;
  r.y = (out_h - r.h) / 2;
  return r;
}

ViewRect fit_whole_4_3(int out_w, int out_h) {
  int k = std::min(out_w / 320, out_h / 240);
  if (out_w <= 0 || out_h <= 0 || k < 1) return fit_4_3(out_w, out_h);
  ViewRect r;
  r.w = 320 * k;
  r.h = 240 * k;
  r.x = (out_w - r.w) / 2;
  r.y = (out_h - r.h) / 2;
  return r;
}

namespace {

int factor_for(int src, int view, int max) {
  if (src <= 0) return 1;
  int f = view <= src ? 1 : (view + src - 1) / src;
  if (max > 0) f = std::min(f, std::max(1, max / src));
  return f;
}

}  // namespace

Prescale prescale_for(int src_w, int src_h, int view_w, int view_h, int max_w, int max_h) {
  return Prescale{factor_for(src_w, view_w, max_w), factor_for(src_h, view_h, max_h)};
}

WindowSize first_window_size(int desktop_w, int desktop_h) {
  int k_w = desktop_w / 320;
  int k_h = (desktop_h - FRAME_ALLOWANCE_H) / 240;
  int k = std::max(1, std::min(k_w, k_h));
  return WindowSize{320 * k, 240 * k};
}
