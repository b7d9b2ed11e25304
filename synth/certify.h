// Certified truncation: a voice evaluates its chain with the fast kernels of
// synth/fastmath.h, together with a bound E on the distance between that value
// y and the value y_ref that the straightforward evaluation computes with the
// platform's sin, atan and pow and all its double roundings. When every real
// in [y - E, y + E] truncates to the same integer, that integer is the
// straightforward result; otherwise the sample is recomputed the
// straightforward way.
//
// How the bounds travel through a chain
// -------------------------------------
// Each quantity q of a chain carries d, a bound on |q_fast - q_ref|, and m, a
// bound on |q| for both evaluations (u = 2^-53). Each rule below is one
// function of this header:
//   - shared input: a value both evaluations compute by the same double
//     operations (i, the exponent q, the integer noise k, the level L) has
//     d = 0;
//   - noise_rule, the snare's noise value n: the straightforward
//     fl(fl(2r/D) - 1), D = 2147483647, against the fast fl(fl(r*c) - 1), c
//     the double nearest 2/D (2^-30 + 2^-61, relatively within u of 2/D).
//     With q = 2r/D <= 2: fl(r*c) is within (2u + u^2)*q of q and fl(2r/D)
//     within u*q, so the quotients differ by at most 3.0001u*q <= 6.0002u;
//     subtracting 1 is exact for quotients in [1/2, 2] (Sterbenz) and rounds
//     by at most 2^-54 below, once in each evaluation: d = noise_value_gap =
//     8u > 7.0002u, m = 1;
//   - phase rule, the snare's sin x: the straightforward x =
//     fl(fl(fl(i + fl(5n))*C)/44100) (C = 240*pi as a double) against pi*t,
//     t = fl(fl(i + fl(5n_fast))*c) the fast phase in half turns, c the
//     double nearest C/(44100*pi) (relatively within u). With X = (i +
//     5n)*C/44100 the real phase (n the straightforward noise value) and S >=
//     |i + 5n| + 1 the largest sum the block code meets: |x - X| <= (e +
//     2.0001u*(S + e))*C/44100, e = 5u + u*S*grow the error of the sum i +
//     5n; pi*|t - T| <= (e' + 3.0001u*(S + e'))*C/44100 for T = X/pi, e' =
//     5*d_n + 5.0001u + u*S*grow. sin is 1-Lipschitz, so d = sin_abs_bound
//     (sin_half_turns against the true sin(pi*t)) + |x - X| + pi*|t - T| +
//     2^-52 (the platform's 1 ulp, at most 2^-52 for |sin x| <= 1), m = 1;
//   - bd_inner_rule, the bass drum's A = atan(sin(x)*0.2): see below;
//   - envelope_rule, P = pow(0.5, q), q = fl(fl(c*i)/len) <= 24: the fast
//     value is exp2_neg(q0)*exp2_neg(t) with q0 and t the exponents of the
//     block's first offset i0 and of the step j = i - i0, each computed like
//     q. Each of q, q0 and t is within 2u of its real value, and the real
//     values of q0 and t add up to that of q, so the two exponents differ by
//     at most 4u*24; with the two kernel errors, the product's rounding and
//     the platform's ulp (at most 2u of a value <= 1):
//     d = envelope_rel = 2*exp2_rel_bound + 3u + ln2*4u*24, m = 1;
//   - times_constant_rule, c*a with an exact double c: d grows to |c|*d_a
//     plus one rounding of each evaluation, 2u*m;
//   - plus_rule, a + b of two carried values: d = d_a + d_b + 2u*m;
//   - product_rule, a*b of two carried values: d = m_a*d_b + m_b*d_a +
//     2u*m_a*m_b;
//   - atan_rule, atan z: atan is 1-Lipschitz and |atan z| <= |z|, so d grows
//     to d_z + (rel + 2u)*m_z (the kernel's relative error, atan_rel_bound
//     or atan_small_rel_bound for the snare's, plus platform ulp);
//   - drum_output_rule, y = B*scale: one rounding per evaluation, and forming
//     y - E and y + E one more each: E = |scale|*(d_B + 4u*m_B).
// Each magnitude is widened by 1e-9 relative at every step, which covers the
// fast values' excess over the true ones (the kernels are within 2.5e-10) and
// the second-order terms; the result is doubled as margin.
//
// For the hi-hats the chain is y = P*K with K shared exactly (the integer
// noise k, or L*k), so E is relative: |y|*2*(envelope_rel + 3u), one rounding
// of y per evaluation and one for forming y - E or y + E. The block code uses
// one E per block, P0*max|K|*hat_rel_width, which is at least that of every
// value in the block (P0, the envelope at the block's start, is its largest).
// When the exponent is a whole number, exp2_neg(q)*K is exactly the
// straightforward product (fastmath.h) and needs no interval.
#pragma once

#include <cmath>
#include <cstdint>

#include "synth/constants.h"
#include "synth/convert.h"
#include "synth/fastmath.h"

namespace synth::certify {

inline constexpr double u = 0x1p-53;
inline constexpr double grow = 1 + 1e-9;  // widening of magnitudes, see above
inline constexpr double margin = 2;       // final safety factor

struct bound {
  double d;  // bound on |fast - reference|
  double m;  // bound on |value| of either evaluation
};

constexpr double abs(double x) { return x < 0 ? -x : x; }

// The snare's noise value, see noise_rule above.
inline constexpr double noise_value_gap = 8 * u;

// The phase rule. S is the largest |i + 5n| + 1 the block code meets, C/rate
// the phase's constant over the rate, d_n the noise value's d.
constexpr double phase_gap(double S, double c_over_rate, double d_n) {
  const double e = 5 * u + u * S * grow;
  const double e_fast = 5 * d_n + 5.0001 * u + u * S * grow;
  const double straightforward = (e + 2.0001 * u * (S + e)) * c_over_rate;
  const double fast = (e_fast + 3.0001 * u * (S + e_fast)) * c_over_rate;
  return (straightforward + fast) * grow;
}
constexpr bound sine_rule(double phase) { return {fastmath::sin_abs_bound + phase + 0x1p-52, 1.0 * grow}; }
// The largest sum: the phase stays within sin_max_arg (the block code's
// offset limit in synth/fastblock.cpp), so S = sin_max_arg*44100/C.
// The bass drum's inner value A = atan(sin(x)*0.2) comes from a table of the
// real phase's values (synth/fastchain.h), each within bd_table_gap of the
// true one. The straightforward A differs from the true value at the real
// phase X = 100*pi*i/44100 by its phase's two roundings (|x - X| <=
// 2.0001u*|X|, |X| <= sin_max_arg: the block code's offset limit), the
// platform's ulp of sin, the rounding of the product by 0.2 and the
// platform's ulp of atan; the fast value by the table's gap alone.
inline constexpr double bd_table_gap = 0x1p-54;
inline constexpr double bd_reference_phase_gap = 2.0001 * u * fastmath::sin_max_arg * grow;
inline constexpr double sd_phase_gap =
    phase_gap(fastmath::sin_max_arg * rate / two_forty_pi, two_forty_pi / rate, noise_value_gap);
inline constexpr double ln2_up = 0.6932;  // above ln 2
inline constexpr double envelope_rel = (2 * fastmath::exp2_rel_bound + 3 * u + ln2_up * 4 * u * 24) * grow;
constexpr bound envelope_rule() { return {envelope_rel, 1.0 * grow}; }
constexpr bound times_constant_rule(bound a, double c) {
  return {abs(c) * a.d + 2 * u * abs(c) * a.m * grow, abs(c) * a.m * grow};
}
constexpr bound plus_rule(bound a, bound b) {
  const double m = (a.m + b.m) * grow;
  return {a.d + b.d + 2 * u * m, m};
}
constexpr bound product_rule(bound a, bound b) {
  const double m = a.m * b.m * grow;
  return {a.m * b.d + b.m * a.d + 2 * u * m, m};
}
constexpr bound atan_rule(bound z, double rel) { return {z.d + (rel + 2 * u) * z.m, z.m}; }
// E divided by |scale|, with the margin.
constexpr double drum_output_rule(bound B) { return margin * (B.d + 4 * u * B.m) * grow; }

// The common end of both drums: B = atan(P*((c*A)*0.2)), y = B*scale, the
// arctangent's kernel within rel.
constexpr double drum_unit_width(bound A, double c, double rel) {
  const bound h = times_constant_rule(times_constant_rule(A, c), 0.2);
  return drum_output_rule(atan_rule(product_rule(envelope_rule(), h), rel));
}

// Bass drum: A = atan(sin(x)*0.2) from the table.
constexpr bound bd_inner_rule() {
  const bound reference =
      atan_rule(times_constant_rule({bd_reference_phase_gap + 0x1p-52, 1.0 * grow}, 0.2), 0);
  return {reference.d + bd_table_gap, reference.m};
}
inline constexpr double bd_unit_width =
    drum_unit_width(bd_inner_rule(), ten_over_pi, fastmath::atan_rel_bound);
// Snare: A = atan((sin(x) + 0.4*n)*0.05), |0.4*n| <= 0.4, n the fast noise
// value in the fast evaluation.
inline constexpr double sd_unit_width = drum_unit_width(
    atan_rule(times_constant_rule(
                  plus_rule(sine_rule(sd_phase_gap), times_constant_rule({noise_value_gap, 1.0 * grow}, 0.4)),
                  0.05),
              fastmath::atan_small_rel_bound),
    twenty_over_pi, fastmath::atan_small_rel_bound);
// Hi-hats: E = hat_rel_width*|y| for y = P*K.
inline constexpr double hat_rel_width = margin * (envelope_rel + 3 * u) * grow;

// Hi-hats in single precision: the reduced value t = int16(m)/3 straight
// from one product. Where |y_ref| < 32768 (|k_scale|*level below
// single_limit), m = trunc(y_ref) fits 16 bits and t = trunc(m/3) =
// trunc(y_ref/3), since trunc(trunc(y)/3) = trunc(y/3) for every real y. The
// fast value of Y = y_ref/3 is fl(fl(A*s)*k) in single precision (each
// rounding within 2^-24 relative; no value of a voice is subnormal: P0 and
// the steps are at least 2^-24, |k| < 2^24 is exact), with A = fl(fl(fl(P0*
// level)/3)) rounded to single once from doubles and s the step rounded to
// single: four roundings of 2^-24 and two of u against (P0*step)*level*k/3.
// P0*step is within envelope_rel of the platform's power, K = fl(level*k)
// and y_ref = fl(P*K) each one rounding u, so |y_fast - Y| <=
// |Y|*(4*2^-24 + envelope_rel + 4u) to first order. Forming y - E and y + E
// in single rounds by 2^-24 of |y| + E more, which E covers when it carries
// a fifth 2^-24: then y - E <= Y <= y + E after the roundings, and equal
// truncations of both ends give t. The block code uses E =
// A*|k_scale|*hat_single_rel, A*|k_scale| bounding every |Y| of the block (A
// holds the envelope at the block's start); the margin also covers the
// rounding of E to single and the magnitudes' widening.
inline constexpr double single_u = 0x1p-24;
inline constexpr double single_limit = 32767;
inline constexpr double hat_single_rel = margin * (5 * single_u + envelope_rel + 4 * u) * grow;

// The widths are far below one unit of the output even at large amplitudes
// (|scale| = 101859*|a|): a drum sample needs the fallback only when its value
// lies within about 1.5e-5*|a| of an integer, a hi-hat sample within 1e-9.
static_assert(bd_unit_width < 1.5e-10 && sd_unit_width < 1.5e-10 && hat_rel_width < 1e-13);
// In single precision a hi-hat sample needs the double evaluation when its
// Y lies within about 6e-7*|Y| of an integer: at most 0.7% of the samples of
// a voice at full amplitude.
static_assert(hat_single_rel < 6.1e-7);

// Largest magnitude of a value y and of its interval ends for which
// truncate's plain conversions equal to_i32: below 2^31 with room to spare.
// The block code falls back to the straightforward evaluation for voices
// whose values could exceed it.
inline constexpr double plain_limit = 0x1p30;

// The certified truncation of y with half-width e, |y| + e < plain_limit:
// sets v to the truncation of y - e and returns 0 when every real within e of
// y truncates to that same integer, nonzero when not (the xor of the two
// ends' truncations: a block ors those of all its samples in one vectorised
// loop and looks at single samples only when the result is nonzero). e must
// already cover the rounding of y - e and y + e.
[[gnu::always_inline]] inline std::int32_t truncate(double y, double e, std::int32_t& v) {
  const std::int32_t lo = to_i32_in_range(y - e);
  v = lo;
  return lo ^ to_i32_in_range(y + e);
}

}  // namespace synth::certify
