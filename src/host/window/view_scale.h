// The window's picture scaled on the processor, for SDL's software renderer: a frame enlarged
// by nearest neighbour to a whole multiple and smoothed down to the view's size (the sharp
// filter), or sampled nearest straight to it, in one pass into the window's own pixel layout,
// so that presenting it is a plain 1:1 copy. The result is what SDL's software renderer makes
// of the same two steps (its nearest stretch, then its linear stretch with 7-bit weights), but
// only the rows that straddle a source row's edge are blended; the rest are copies.
// Plain arithmetic, no SDL calls.
#pragma once

#include <cstdint>
#include <vector>

// Where each output column (or row) samples the source: source pixels i0 and i1, and the
// weight of i1 in 128ths (0 when both are the same pixel).
struct ScaleTap {
  int i0, i1;
  int weight;
};

struct ViewScale {
  int src_w = 0, src_h = 0;  // the frame this plan is for
  int dst_w = 0, dst_h = 0;  // the view
  bool swap_red_blue = false;
  std::vector<ScaleTap> columns;  // dst_w
  std::vector<ScaleTap> rows;     // dst_h
  bool columns_plain = false;     // no column blends: rows are scaled across by copying pixels
  std::vector<int> runs;          // then: pairs of source column and how many times it repeats
  // Each source row scaled across: unnormalised sums (128 x the colour; not needed when the
  // columns are plain) and the finished bytes, src_h rows of dst_w pixels x 4 channels.
  std::vector<uint16_t> wide_sums;
  std::vector<uint8_t> wide_rows;
};

// Makes the plan for a src_w x src_h frame shown at dst_w x dst_h. For the sharp filter
// the frame is first enlarged fx x fy times (prescale_for in view_layout.h), then smoothed;
// for nearest, fx = fy = 0. swap_red_blue: the output's bytes are B, G, R, A (the layout of
// SDL's XRGB/ARGB 8888 on a little-endian machine) rather than the frame's R, G, B, A.
// Allocates only when the sizes change.
void view_scale_plan(ViewScale* scale, int src_w, int src_h, int fx, int fy, int dst_w, int dst_h,
                     bool swap_red_blue);

// Scales an RGBA frame (src_pitch bytes a row) into dst (dst_pitch bytes a row, dst_h rows of
// dst_w 4-byte pixels) by the plan.
void view_scale_run(ViewScale* scale, const uint8_t* src, int src_pitch, uint8_t* dst,
                    int dst_pitch);
