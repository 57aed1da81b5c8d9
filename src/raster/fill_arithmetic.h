// The floating-point steps that both triangle fills share, written so that their results do
// not depend on the compiler, its optimisation level or link-time optimisation.
//
// A slope is a double quotient rounded to single precision. It is handed on through a volatile
// single-precision variable, so no compiler can keep using the unrounded quotient in its place
// (GCC 12 at -O3 once did, in the vectorised skip of the columns left of the screen). "Add k
// times the slope" rounds the exact value + k * slope once to single precision for the textured
// fill's float running values; the flat fill's double running rows take the product and the
// sum in double precision. The build turns off the contraction of a product and a sum into one
// fused multiply-add (-ffp-contract=off), which would round the product differently.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>

#include "geometry/vectors.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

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

// The same for a single-precision running value: the exact value + k * slope rounded once to
// single precision. Rounding the double sum to single would round twice, and a double sum
// that lands on the midpoint between two floats would then go to the even one, whichever side
// of the midpoint the exact sum lies (a value of 100 less 65 times -1/17039360 came out 100,
// not 99.9999924). The exact sum is carried as a double s2 and a remainder whose sign is
// known: p + e is the exact product (fma), s + t the exact value + p, t + e = w + z exactly,
// s + w = s2 + t2 exactly. z is below half a unit of w's last place and t2, when not 0, a
// whole number of those units, so the remainder t2 + z has the sign of t2, or of z when t2 is
// 0. Only when s2 is a midpoint between two floats does that sign decide the rounding;
// anywhere else s2 and the exact sum round to the same float. k is a column count (a whole
// number below 2^33 in size).
inline float advanced_by(float value, double k, float slope) {
  const double v = static_cast<double>(value), m = static_cast<double>(slope);
  const double p = k * m;
  const double s = v + p;
  if (!(s - s == 0.0)) return static_cast<float>(s);  // infinite or NaN: no remainder to keep
  const double e = std::fma(k, m, -p);
  const double pv = s - v;
  const double t = (v - (s - pv)) + (p - pv);
  const double w = t + e;
  const double wt = w - t;
  const double z = (t - (w - wt)) + (e - wt);
  const double s2 = s + w;
  const double sw = s2 - s;
  const double t2 = (s - (s2 - sw)) + (w - sw);
  const double remainder = t2 != 0.0 ? t2 : z;
  const float rounded = static_cast<float>(s2);
  if (remainder == 0.0) return rounded;
  // s2 is a midpoint when it lies exactly half way between its two nearest floats.
  const float below = s2 < static_cast<double>(rounded) ? std::nextafter(rounded, -INFINITY)
                                                        : rounded;
  const float above = std::nextafter(below, INFINITY);
  if (static_cast<double>(below) == s2 || static_cast<double>(above) == s2) return rounded;
  const double middle = static_cast<double>(below) / 2 + static_cast<double>(above) / 2;
  if (s2 != middle) return rounded;
  return remainder > 0 ? above : below;
}

// truncate_to_int(static_cast<double>(value)) without the widening: toward zero, saturating at
// INT_MIN / INT_MAX, NaN giving 0. Every float from -2^31 up to (not including) 2^31 converts
// directly; the float next below 2^31 is 2^31 - 128, so ">= 2^31" is ">= INT_MAX" for floats.
// Where the processor has it, the converting instruction is tried first: it truncates every
// float in range and gives INT_MIN for all others (and for -2^31 itself), which then take the
// comparisons below.
inline int truncate_float(float value) {
#if defined(__SSE__)
  const int direct = _mm_cvtt_ss2si(_mm_set_ss(value));
  if (__builtin_expect(direct != INT_MIN, 1)) return direct;
#endif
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

// Division by a column's number of rows without a divide instruction, for |numerator| below
// 2^31 and rows 1..RECIPROCAL_ROWS: a = |numerator| times m = ceil(2^s / rows), shifted right
// by s, where s = 32 + ceil(log2(rows)). With a = q * rows + r (0 <= r < rows),
// a * m / 2^s = q + r / rows + a * e / 2^s for some 0 <= e < 1, and a * e / 2^s is below
// 2^31 / (2^32 * rows) = 1 / (2 * rows), so the sum stays below q + 1 and the shift gives q
// exactly. m is at most 2^33, so a * m stays below 2^64. The sign is put back after, which
// truncates toward zero as the integer division does.
const int RECIPROCAL_ROWS = 512;
struct RowReciprocal {
  uint64_t m, shift;
};
struct RowReciprocals {
  RowReciprocal of[RECIPROCAL_ROWS + 1];  // [rows], entry 0 unused
};
constexpr RowReciprocals make_row_reciprocals() {
  RowReciprocals table{};
  for (uint64_t rows = 1; rows <= RECIPROCAL_ROWS; rows++) {
    uint64_t log = 0;
    while ((uint64_t{1} << log) < rows) log++;
    const uint64_t shift = 32 + log;
    table.of[rows].m = ((uint64_t{1} << shift) - 1) / rows + 1;
    table.of[rows].shift = shift;
  }
  return table;
}
inline constexpr RowReciprocals row_reciprocals = make_row_reciprocals();

// exact_quotient(numerator, rows) for rows >= 1: by the reciprocal where its range allows (there
// exact_quotient divides as 32-bit integers, and the reciprocal gives the same quotient).
inline int64_t quotient_by_rows(int64_t numerator, int64_t rows) {
  const uint64_t sign = static_cast<uint64_t>(numerator >> 63);
  const uint64_t magnitude = (static_cast<uint64_t>(numerator) ^ sign) - sign;
  if (rows > RECIPROCAL_ROWS || magnitude >= (uint64_t{1} << 31))
    return exact_quotient(numerator, rows);
  const RowReciprocal* r = &row_reciprocals.of[rows];
  const uint64_t q = (magnitude * r->m) >> r->shift;
  return static_cast<int64_t>((q ^ sign) - sign);
}

// quotient_by_rows of two numerators over the same rows, the range tested once for both.
inline void quotients_by_rows(int64_t first, int64_t second, int64_t rows, int64_t* first_q,
                              int64_t* second_q) {
  const uint64_t first_sign = static_cast<uint64_t>(first >> 63),
                 second_sign = static_cast<uint64_t>(second >> 63);
  const uint64_t first_magnitude = (static_cast<uint64_t>(first) ^ first_sign) - first_sign,
                 second_magnitude = (static_cast<uint64_t>(second) ^ second_sign) - second_sign;
  if (rows > RECIPROCAL_ROWS || (first_magnitude | second_magnitude) >= (uint64_t{1} << 31)) {
    *first_q = exact_quotient(first, rows);
    *second_q = exact_quotient(second, rows);
    return;
  }
  const RowReciprocal* r = &row_reciprocals.of[rows];
  const uint64_t first_whole = (first_magnitude * r->m) >> r->shift,
                 second_whole = (second_magnitude * r->m) >> r->shift;
  *first_q = static_cast<int64_t>((first_whole ^ first_sign) - first_sign);
  *second_q = static_cast<int64_t>((second_whole ^ second_sign) - second_sign);
}
