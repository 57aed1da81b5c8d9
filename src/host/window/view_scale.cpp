// The window's picture scaled on the processor (see view_scale.h).
#include "host/window/view_scale.h"

#include <cstring>

namespace {

// Nearest sampling of n source pixels onto m: output pixel i takes the source pixel under its
// centre, in 16.16 steps from half a step in (the rule of SDL's nearest stretch).
int nearest_index(int n, int m, int i) {
  const uint64_t step = ((uint64_t)n << 16) / (uint64_t)m;
  return (int)((step / 2 + (uint64_t)i * step) >> 16);
}

// The taps of one axis: n source pixels, enlarged `factor` times by nearest neighbour and then
// smoothed onto m (factor 0: nearest straight onto m). The smoothing is SDL's linear stretch:
// output centres at (i + 0.5) * e / m - 0.5 in 16.16, weights in 128ths, the ends clamped.
void plan_axis(std::vector<ScaleTap>* taps, int n, int factor, int m) {
  taps->resize((size_t)m);
  if (factor <= 0) {
    for (int i = 0; i < m; i++) {
      const int s = nearest_index(n, m, i);
      (*taps)[(size_t)i] = ScaleTap{s, s, 0};
    }
    return;
  }
  const int e = n * factor;
  const int64_t step = ((int64_t)e << 16) / m;
  int64_t position = (int64_t)(1 << 15) * e / m - (1 << 15);
  for (int i = 0; i < m; i++, position += step) {
    int a = 0, b = 0, weight = 0;
    if (position >= 0) {
      const int at = (int)(position >> 16);
      if (at > e - 2) {
        a = b = e - 1;
      } else {
        a = at;
        b = at + 1;
        weight = (int)((position >> 9) & 127);
      }
    }
    ScaleTap tap{nearest_index(n, e, a), nearest_index(n, e, b), weight};
    if (tap.i0 == tap.i1) tap.weight = 0;
    (*taps)[(size_t)i] = tap;
  }
}

}  // namespace

void view_scale_plan(ViewScale* scale, int src_w, int src_h, int fx, int fy, int dst_w, int dst_h,
                     bool swap_red_blue) {
  if (scale->src_w == src_w && scale->src_h == src_h && scale->dst_w == dst_w &&
      scale->dst_h == dst_h && scale->swap_red_blue == swap_red_blue &&
      (int)scale->columns.size() == dst_w)
    return;
  scale->src_w = src_w;
  scale->src_h = src_h;
  scale->dst_w = dst_w;
  scale->dst_h = dst_h;
  scale->swap_red_blue = swap_red_blue;
  plan_axis(&scale->columns, src_w, fx, dst_w);
  plan_axis(&scale->rows, src_h, fy, dst_h);
  scale->columns_plain = true;
  for (const ScaleTap& tap : scale->columns)
    if (tap.weight != 0) scale->columns_plain = false;
  scale->runs.clear();
  for (int x = 0; scale->columns_plain && x < dst_w; x++) {
    const int column = scale->columns[(size_t)x].i0;
    if (!scale->runs.empty() && scale->runs[scale->runs.size() - 2] == column) {
      scale->runs.back()++;
    } else {
      scale->runs.push_back(column);
      scale->runs.push_back(1);
    }
  }
  scale->wide_sums.resize(scale->columns_plain ? 0 : (size_t)src_h * dst_w * 4);
  scale->wide_rows.resize((size_t)src_h * dst_w * 4);
}

namespace {

// Source row s scaled across into the plan's row store.
void widen(ViewScale* scale, const uint8_t* src, int src_pitch, int s) {
  const int w = scale->dst_w;
  const size_t row_bytes = (size_t)w * 4;
  const uint8_t* in = src + (size_t)s * src_pitch;
  uint8_t* out = scale->wide_rows.data() + (size_t)s * row_bytes;
  const ScaleTap* tap = scale->columns.data();
  if (scale->columns_plain) {  // whole pixels, each read once and stored as often as it repeats
    const bool swap = scale->swap_red_blue;
    const int* run = scale->runs.data();
    const int* end = run + scale->runs.size();
    uint32_t* to = reinterpret_cast<uint32_t*>(out);  // the row store is a vector: aligned
    for (; run != end; run += 2) {
      uint32_t pixel;
      memcpy(&pixel, in + run[0] * 4, 4);
      if (swap)
        pixel = (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16);
      for (int n = run[1]; n > 0; n--) *to++ = pixel;
    }
    return;
  }
  const int red = scale->swap_red_blue ? 2 : 0, blue = 2 - red;
  uint16_t* sums = scale->wide_sums.data() + (size_t)s * row_bytes;
  for (int x = 0; x < w; x++, tap++, sums += 4, out += 4) {
    const uint8_t* p = in + tap->i0 * 4;
    const uint8_t* q = in + tap->i1 * 4;
    const int k = tap->weight, j = 128 - k;
    const int r = p[0] * j + q[0] * k, g = p[1] * j + q[1] * k, b = p[2] * j + q[2] * k,
              a = p[3] * j + q[3] * k;
    sums[red] = (uint16_t)r;
    sums[1] = (uint16_t)g;
    sums[blue] = (uint16_t)b;
    sums[3] = (uint16_t)a;
    out[red] = (uint8_t)(r >> 7);
    out[1] = (uint8_t)(g >> 7);
    out[blue] = (uint8_t)(b >> 7);
    out[3] = (uint8_t)(a >> 7);
  }
}

}  // namespace

void view_scale_run(ViewScale* scale, const uint8_t* src, int src_pitch, uint8_t* dst,
                    int dst_pitch) {
  const size_t row_bytes = (size_t)scale->dst_w * 4;
  int done = -1;  // the rows go down the source: the last source row scaled across
  for (int y = 0; y < scale->dst_h; y++) {
    const ScaleTap& tap = scale->rows[(size_t)y];
    while (done < tap.i1) widen(scale, src, src_pitch, ++done);
    uint8_t* out = dst + (size_t)y * dst_pitch;
    if (tap.weight == 0) {
      memcpy(out, scale->wide_rows.data() + (size_t)tap.i0 * row_bytes, row_bytes);
      continue;
    }
    // A row across a source edge: both rows weighted, rounded down once. With plain columns
    // the sums are the bytes x 128, so the bytes serve (in 16-bit arithmetic).
    const uint16_t k = (uint16_t)tap.weight, j = (uint16_t)(128 - k);
    if (scale->columns_plain) {
      const uint8_t* p = scale->wide_rows.data() + (size_t)tap.i0 * row_bytes;
      const uint8_t* q = scale->wide_rows.data() + (size_t)tap.i1 * row_bytes;
      for (size_t i = 0; i < row_bytes; i++)
        out[i] = (uint8_t)((uint16_t)(p[i] * j + q[i] * k) >> 7);
      continue;
    }
    const uint16_t* p = scale->wide_sums.data() + (size_t)tap.i0 * row_bytes;
    const uint16_t* q = scale->wide_sums.data() + (size_t)tap.i1 * row_bytes;
    for (size_t i = 0; i < row_bytes; i++)
      out[i] = (uint8_t)((p[i] * (uint32_t)j + q[i] * (uint32_t)k) >> 14);
  }
}
