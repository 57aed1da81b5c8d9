// The colour ramps of the demo's picture palette (shuttile.pcx, made by tools/make_shuttile), and
// the choice of a polygon colour from them. Index 16r + 1 + s is step s of ramp r: grey and 15
// hues, each rising from near black to its full colour at step 11, paler above. The shade table
// lights a colour by scaling it from 1/32 to twice its value, so a lit polygon's colour should
// sit low enough on its ramp to brighten: the demo's own objects use step 7.
#pragma once

const int RAMP_COUNT = 16;
const int RAMP_LENGTH = 16;
// How bright a converted polygon's colour may be (its brightest component, 0..63): that of the
// demo's own objects (step 7 of a full hue, 42), so that the shade table can still brighten it
// by half before it is capped. The grey ramp rises more slowly and reaches it at step 10.
const int RAMP_TOP_BRIGHTNESS = 43;
// The darkest step used, so that a dark face still shows its hue.
const int RAMP_BOTTOM_STEP = 2;

// The palette index of step `step` of ramp `ramp`.
int ramp_index(int ramp, int step);

// The palette colour (red, green, blue, each 0..63) of that step, as the picture's palette has it.
void ramp_colour(int ramp, int step, int rgb[3]);

// The palette index for a colour (each 0..1): the colour is brought onto the brightness of the
// demo's objects (1.0 becomes 42 of 63) and the nearest step, by squared distance, among the
// rising steps of every ramp from RAMP_BOTTOM_STEP up to RAMP_TOP_BRIGHTNESS is taken. So the
// ramp follows the hue, the step how dark the colour is, and a colour matches one entry.
int nearest_ramp_colour(const float rgb[3]);
