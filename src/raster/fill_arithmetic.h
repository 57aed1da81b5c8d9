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

#include <climits>
#include <cstdint>

#include "geometry/vectors.h"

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

// truncate_to_int(static_cast<double>(value)) without the widening: toward zero, saturating at
// INT_MIN / INT_MAX, NaN giving 0. Every float from -2^31 up to (not including) 2^31 converts
// directly; the float next below 2^31 is 2^31 - 128, so ">= 2^31" is ">= INT_MAX" for floats.
inline int truncate_float(float value) {
  if (value >= 2147483648.0f) return INT_MAX;
  if (!(value > -2147483648.0f)) return value != value ? 0 : INT_MIN;
  return static_cast<int>(value);
}

// truncate_to_int(double(numerator) / double(rows)) for rows >= 1, by integer division where
// that gives the same result: with |numerator| below 2^31 and rows below 2^22 both are exact
// in double, the quotient needs no saturation, and a quotient that is not a whole number lies
// at least 1 / rows from the nearest whole number while its rounding moves it by at most
// 2^31 * 2^-53 = 2^-22, so the rounded quotient truncates to the same whole number as the
// exact one. Other operands go through the double division itself.
inline int64_t exact_quotient(int64_t numerator, int64_t rows) {
  if (numerator > -(int64_t{1} << 31) && numerator < (int64_t{1} << 31) &&
      rows < (int64_t{1} << 22))
    return static_cast<int32_t>(numerator) / static_cast<int32_t>(rows);
  return truncate_to_int(static_cast<double>(numerator) / static_cast<double>(rows));
}
