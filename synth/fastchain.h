// The voices' transcendental formulas of synth/formulas.h evaluated with the
// fast kernels of synth/fastmath.h: the same chain of operations, with
// sin_half_turns and atan_fast (atan_small for the snare's arguments, at
// most 0.09) in place of std::sin and std::atan, the snare's sine
// phase formed in half turns (without the division by the rate), the bass
// drum's inner value from a table of a quarter period, and the
// snare's noise value formed with a multiplication in place of the division.
// synth/certify.h bounds the distance between the two evaluations.
#pragma once

#include <cstdint>
#include <limits>

#include "synth/constants.h"
#include "synth/fastmath.h"
#include "synth/formulas.h"

namespace synth::chain {

// The noise value 2r/2147483647 - 1 with the quotient formed as r times the
// double nearest 2/2147483647 (2^-30 + 2^-61): within noise_value_gap of the
// straightforward noise_value(r), see synth/certify.h.
inline constexpr double two_over_noise_max = 0x1.0000000200000p-30;
inline double noise_value_fast(std::int32_t r) { return r * two_over_noise_max - 1.0; }

// The snare's phase in half turns: x/pi for x = ((i + 5n)*240*pi)/44100,
// with the double nearest the real C/(44100*pi) for the double constant C =
// two_forty_pi (within 5e-17 of it relatively).
inline constexpr double sd_turns_per_sample = 0x1.64a893adcd25fp-8;  // two_forty_pi/(44100*pi)
inline double sd_turns(double i, double n) { return (i + n * 5) * sd_turns_per_sample; }

// bd_inner: A = atan(sin(x)*0.2), x = 100*pi*i/44100, from a table. In
// real numbers x advances by pi every 441 samples (44100/100) and sin changes
// sign there, so A(i + 441) = -A(i), and sin(pi - x) = sin(x) gives A(441 -
// h) = A(h): the table holds A of the real phase 2*pi*k/882 for k <= 220
// only, read forward over the first quarter of each half period and backward
// over the second (a block of at most 256 offsets reads it in at most three
// runs). It is computed when the program is compiled,
// in long double arithmetic of at least 64 bits: the Taylor series of sin at
// r = x - k*pi, |r| <= pi/2 (14 terms, the first one left out below 2e-23),
// and of atan at |z| <= 0.2 (15 terms, below 2e-22), then rounded to double.
// Each entry is within bd_table_gap (synth/certify.h) of the true value: half
// an ulp of |A| < 0.25 for the rounding (2^-56), and the series' own rounding,
// a few units of 2^-64 of terms below 1.6.
inline constexpr int bd_half_period = 441;
static_assert(std::numeric_limits<long double>::digits >= 64, "the table's series need a wide long double");
namespace detail {
inline constexpr int bd_table_size = bd_half_period / 2 + 1;  // 221
constexpr long double sin_series(long double x) {
  // sin(pi*t) for t = x/pi: reduce to r = x - k*pi, |r| <= pi/2.
  constexpr long double pi_l = 3.14159265358979323846264338327950288L;
  long double k = 0;
  while (x - k * pi_l > pi_l / 2) {
    k += 1;
  }
  const long double r = x - k * pi_l;
  long double term = r;
  long double sum = r;
  for (int n = 1; n < 14; ++n) {
    term = -term * r * r / ((2 * n) * (2 * n + 1));
    sum += term;
  }
  return (static_cast<long long>(k) % 2 == 0) ? sum : -sum;
}
constexpr long double atan_series(long double z) {
  long double power = z;
  long double sum = 0;
  for (int n = 0; n < 15; ++n) {
    sum += (n % 2 == 0 ? power : -power) / (2 * n + 1);
    power *= z * z;
  }
  return sum;
}
struct bd_inner_values {
  double A[bd_table_size];
};
constexpr bd_inner_values make_bd_inner_values() {
  constexpr long double two_pi_l = 6.28318530717958647692528676655900577L;
  bd_inner_values t{};
  for (int k = 0; k < bd_table_size; ++k) {
    const long double x = two_pi_l * k / (2 * bd_half_period);
    t.A[k] = static_cast<double>(atan_series(sin_series(x) * 0.2L));
  }
  return t;
}
}  // namespace detail
inline constexpr detail::bd_inner_values bd_inner_table = detail::make_bd_inner_values();

// The values of offsets i0 + j, j < left, i0 >= 0: sign*A[j] (forward) or
// sign*A[-j] (backward), up to the end of i0's quarter period.
struct bd_inner_run {
  const double* A;
  double sign;
  int left;
  bool forward;
};
inline bd_inner_run bd_inner_from(std::int64_t i0) {
  constexpr int quarter = bd_half_period / 2;  // 220: h <= 220 forward, 221 .. 440 backward
  const auto h = static_cast<int>(i0 % bd_half_period);
  const double sign = (i0 / bd_half_period) % 2 == 0 ? 1.0 : -1.0;
  if (h <= quarter) {
    return {bd_inner_table.A + h, sign, quarter + 1 - h, true};
  }
  return {bd_inner_table.A + (bd_half_period - h), sign, bd_half_period - h, false};
}
inline double bd_inner_fast(double i) {
  const bd_inner_run run = bd_inner_from(static_cast<std::int64_t>(i));
  return run.sign * run.A[0];
}

// bd_shape: B = atan(P*((10/pi*A)*0.2)).
inline double bd_shape_fast(double P, double A) { return fastmath::atan_fast(P * ((ten_over_pi * A) * 0.2)); }

// sd_inner: A = atan((sin(x) + 0.4*n)*0.05), from the fast noise value n.
// In steps too.
inline double sd_inner_from_sin(double s, double n) { return fastmath::atan_small((s + 0.4 * n) * 0.05); }
inline double sd_inner_fast(double i, double n) {
  return sd_inner_from_sin(fastmath::sin_half_turns(sd_turns(i, n)), n);
}

// sd_shape: B = atan(z), z = sd_outer_arg(P, A).
inline double sd_shape_fast(double z) { return fastmath::atan_small(z); }

}  // namespace synth::chain
