// The voices' transcendental formulas of synth/formulas.h evaluated with the
// fast kernels of synth/fastmath.h. The bass drum keeps the chain of
// operations, with atan_fast in place of std::atan and its inner value from
// a table of a quarter period. The snare's chain is rearranged for fewer
// operations: its phase formed in half turns straight from the noise draw
// (no division by the rate, no noise value of its own), the constant
// factors 0.05, (20/pi)*0.2 and the amplitude scale folded into the
// coefficients of its sine and arctangent kernels (sin_half_turns,
// atan_short, atan_small). synth/certify.h bounds the distance between the
// two evaluations.
#pragma once

#include <cstdint>
#include <limits>

#include "synth/constants.h"
#include "synth/fastmath.h"
#include "synth/formulas.h"

namespace synth::chain {

// The snare's phase in half turns: x/pi for x = ((i + 5n)*240*pi)/44100,
// with c = sd_turns_per_sample, the double nearest the real C/(44100*pi) for
// the double constant C = two_forty_pi (within 5e-17 of it relatively). For
// the real noise value n = 2r/2147483647 - 1 of draw r, 5n = 10r/2147483647
// - 5, so the block code forms, for offset i = base + j,
//   t = fl(fl(start + sd_step_turns(j)) + fl(r*sd_noise_turns)),
// start = fl((base - 5)*c) once per block, sd_step_turns(j) = fl(j*c) (the
// same for every block: a table made once per call, not kept in the
// program, whose size counts where it runs as WebAssembly) and
// sd_noise_turns the double nearest 10c/2147483647 (within 3e-17 of it
// relatively).
inline constexpr double sd_turns_per_sample = 0x1.64a893adcd25fp-8;  // two_forty_pi/(44100*pi)
inline constexpr double sd_noise_turns = 0x1.bdd2b89cbc14ep-36;      // 10*c/2147483647
inline double sd_start_turns(double base) { return (base - 5) * sd_turns_per_sample; }
inline double sd_step_turns(int j) { return j * sd_turns_per_sample; }
inline double sd_turns(double start, double step_turns, std::int32_t r) {
  return (start + step_turns) + r * sd_noise_turns;
}

// sd_inner's argument (sin(x) + 0.4*n)*0.05, as 0.05*sin(pi*t) + 0.02*n
// from the reduced phase f = reduce_half_turns(t): the sine kernel's
// coefficients times 0.05, and 0.02*n = 0.04r/2147483647 - 0.02 formed as
// fl(fl(r*sd_noise_arg) - 0.02), sd_noise_arg the double nearest the real
// 0.04/2147483647 (within 8e-17 of it relatively).
inline constexpr fastmath::odd_coefficients<6> sd_sin_q = fastmath::scaled(fastmath::sin_q, 0.05);
inline constexpr double sd_noise_arg = 0x1.47ae147d70a3dp-36;  // 0.04/2147483647
inline double sd_noise_part(std::int32_t r) { return r * sd_noise_arg - 0.02; }
inline double sd_inner_arg(double f, double noise_part) {
  return fastmath::sin_reduced(f, sd_sin_q) + noise_part;
}

// The outer arctangent's argument P*((20/pi*A)*0.2) for A = sd_inner =
// atan(z), P = P0*step the envelope as a block forms it (P0 at its first
// offset): step*(P0*K*atan(z)), K = (20/pi)*0.2, with the factor P0*K of the
// block folded into atan_short's coefficients (sd_inner_q(P0): K*q_k
// rounded, then times P0 rounded).
inline constexpr fastmath::odd_coefficients<3> sd_inner_q_unit =
    fastmath::scaled(fastmath::atan_short_q, twenty_over_pi * 0.2);
inline fastmath::odd_coefficients<3> sd_inner_q(double P0) { return fastmath::scaled(sd_inner_q_unit, P0); }
inline double sd_inner_scaled(double z, const fastmath::odd_coefficients<3>& q) {
  return fastmath::atan_short(z, q);
}
inline double sd_outer_arg_fast(double step, double inner_scaled) { return step * inner_scaled; }

// The snare's value before truncation, B*scale = scale*atan(z) for the outer
// argument z: the scale folded into atan_small.
using sd_value_coefficients = fastmath::odd_coefficients<4>;
inline sd_value_coefficients sd_value_q(double scale) {
  return fastmath::scaled(fastmath::atan_small_q, scale);
}
inline double sd_value_fast(double z, const sd_value_coefficients& q) { return fastmath::atan_small(z, q); }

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

}  // namespace synth::chain
