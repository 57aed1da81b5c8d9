// The palette's colour ramps and the nearest-colour choice (see colour_ramps.h). The ramps'
// full colours and their rising steps are those tools/make_shuttile.cpp builds the picture's
// palette from; a test compares them with the palette in assets/shuttile.pcx.
#include "convert/colour_ramps.h"

namespace {

const int RAMP_RISE = 12;  // steps from near black to the full colour

// Full colours of the ramps, in palette order: grey, steel, ice, cream, blue, green, yellow,
// orange, red, brick, amber, sand, violet, pink, teal, brown.
const int RAMP_FULL[RAMP_COUNT][3] = {
    {63, 63, 63}, {36, 44, 56}, {16, 50, 58}, {60, 56, 40}, {12, 20, 63}, {12, 56, 12},
    {63, 60, 0},  {63, 36, 0},  {63, 6, 4},   {50, 20, 10}, {63, 50, 16}, {54, 46, 32},
    {44, 12, 60}, {63, 16, 40}, {16, 50, 36}, {44, 28, 12},
};

}  // namespace

int ramp_index(int ramp, int step) { return ramp * RAMP_LENGTH + 1 + step; }

void ramp_colour(int ramp, int step, int rgb[3]) {
  for (int c = 0; c < 3; c++) {
    if (ramp == 0)
      rgb[c] = (step + 1) * 63 / RAMP_LENGTH;
    else
      rgb[c] = (RAMP_FULL[ramp][c] * (step + 1) + RAMP_RISE / 2) / RAMP_RISE;
  }
}

int nearest_ramp_colour(const float rgb[3]) {
  int best = ramp_index(0, RAMP_BOTTOM_STEP);
  double best_distance = -1;
  for (int r = 0; r < RAMP_COUNT; r++) {
    for (int s = RAMP_BOTTOM_STEP; s < RAMP_RISE; s++) {
      int here[3];
      ramp_colour(r, s, here);
      if (here[0] > RAMP_TOP_BRIGHTNESS || here[1] > RAMP_TOP_BRIGHTNESS ||
          here[2] > RAMP_TOP_BRIGHTNESS)
        break;  // the steps only get brighter
      double distance = 0;
      for (int c = 0; c < 3; c++) {
        const double d = rgb[c] * 42.0 - here[c];
        distance += d * d;
      }
      if (best_distance < 0 || distance < best_distance) {
        best_distance = distance;
        best = ramp_index(r, s);
      }
    }
  }
  return best;
}
