// The floating-point steps that both triangle fills share, written so that their results do
// not depend on the compiler, its optimisation level or link-time optimisation.
//
// A slope is a double quotient rounded to single precision. It is handed on through a volatile
// single-precision variable, so no compiler can keep using the unrounded quotient in its place
// (GCC 12 at -O3 once did, in the vectorised skip of the columns left of the screen). "Add k
// times the slope" forms the product and the sum in double precision and rounds once: to
// single precision for the textured fill's float running values, not at all for the flat fill's
// double running rows. The build turns off the contraction of a product and a sum into one
// fused multiply-add (-ffp-contract=off), which would round the product differently.
#pragma once

// The quotient rise / run rounded to single precision.
inline float single_slope(double rise, double run) {
  volatile float rounded = static_cast<float>(rise / run);
  return rounded;
}

// value + k * slope, the product and the sum held in double precision.
inline double advanced_by(double value, double k, float slope) {
  const double product = k * static_cast<double>(slope);
  return value + product;
}

// The same for a single-precision running value, rounded once to single precision at the end.
inline float advanced_by(float value, double k, float slope) {
  return static_cast<float>(advanced_by(static_cast<double>(value), k, slope));
}
