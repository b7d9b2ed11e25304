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
//   - sd_inner_arg_rule, the snare's z = (sin x + 0.4n)*0.05: see below;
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
//     to d_z + (rel + 2u)*m_z (the kernel's relative error, atan_rel_bound,
//     or for the snare's atan_short_rel_bound and atan_small_rel_bound,
//     plus platform ulp);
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

// The bass drum's inner value A = atan(sin(x)*0.2) comes from a table of the
// real phase's values (synth/fastchain.h), each within bd_table_gap of the
// true one. The straightforward A differs from the true value at the real
// phase X = 100*pi*i/44100 by its phase's two roundings (|x - X| <=
// 2.0001u*|X|, |X| <= sin_max_arg: the block code's offset limit), the
// platform's ulp of sin, the rounding of the product by 0.2 and the
// platform's ulp of atan; the fast value by the table's gap alone.
inline constexpr double bd_table_gap = 0x1p-54;
inline constexpr double bd_reference_phase_gap = 2.0001 * u * fastmath::sin_max_arg * grow;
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
// Snare
// -----
// sd_inner_arg_rule, z = (sin x + 0.4n)*0.05, both evaluations against the
// real Z = 0.05*(sin X + 0.4n), with n the straightforward noise value, X =
// (i + 5n)*C/44100 (C = 240*pi as a double) and 0.05 and 0.4 the doubles the
// straightforward evaluation multiplies by; S >= |i + 5n| + 1 is the
// largest sum the block code meets, so i <= S + 4.
//   Straightforward: n = fl(fl(2r/D) - 1), D = 2147483647, is within 2u of
//   the real noise value v = 2r/D - 1 (the quotient within u*2r/D < 2u, the
//   subtraction exact above 1/2 by Sterbenz and within 2^-54 below, where
//   the quotient is within u/2); x = fl(fl(fl(i + fl(5n))*C)/44100) is
//   within (e + 2.0001u*(S + e))*C/44100 of X, e = 5u + u*S*grow the error
//   of the sum; sin x within that plus 2^-52 (the platform's ulp) of sin X;
//   then fl(0.4n), the sum (at most 1.4) and the product by 0.05 round
//   once each: |z - Z| <= 0.05*(|x - X| + 2^-52 + 0.4u + 1.4u*grow) +
//   0.07u*grow.
//   Fast (synth/fastchain.h): t = fl(fl(start + fl(j*c)) + fl(r*c_r)),
//   start = fl((b - 5)*c), i = b + j, c within u of the real c' =
//   C/(44100*pi) and c_r within u of 10c/D. The sum of the first two is
//   within u*(|b - 5| + j)*c <= u*(S + 9)*c of (i - 5)*c and rounds by
//   u*S*c*grow; fl(r*c_r) is within 2.0001u*10c of 10rc/D; the last sum
//   rounds by u*S*c*grow. i - 5 + 10r/D = i + 5v is within 10u of i + 5n,
//   and c*(i + 5n) within u*S*c of T = X/pi: with pi*c' = C/44100, pi*|t -
//   T| <= u*(4S + 40)*C/44100*grow. The sine kernel with 0.05 folded in is
//   within 0.05*sin_abs_bound of 0.05*sin(pi*t), and sin is 1-Lipschitz;
//   fl(fl(r*c_z) - 0.02), c_z within u of the real 0.04/D and the double
//   0.02 within 0.02u of the real 0.02, is within (0.080004 + 0.02 +
//   0.02)u*grow of 0.04r/D - 0.02 = 0.02v, so within 0.04u more of 0.02n
//   and 0.040002u more of 0.05*0.4*n with the doubles 0.05 and 0.4 (each
//   within u of the real one): 0.201u in all; the final sum rounds by
//   0.07u*grow: |z - Z| <= 0.05*(sin_abs_bound + pi*|t - T|) + 0.201u +
//   0.07u*grow (the sine kernel's coefficients are those times the double
//   0.05).
// d is the sum of the two, m = 0.07*grow.
//   The rest is the drums' common end, drum_unit_width. The fast chain
//   forms P*((20/pi*A)*0.2) as step*(P0*K*atan z), K = (20/pi)*0.2: atan_short
//   with its coefficients times K (the double product, within u of the real
//   one) and then times P0, two more roundings of each coefficient, 2.02u
//   relative (synth/fastmath.h), and one product by the step, where the
//   straightforward chain rounds its (20/pi*A)*0.2 twice and P*h once and
//   the platform's atan is within an ulp: in all 5.0001u relative of the
//   straightforward value and 4.03u of the fast one, against the 2u of the
//   atan rule, the 4u of the two times_constant rules, the 2u of the
//   product rule and 2u added to the kernel's bound. The envelope rule
//   bounds the real product P0*step (its rounding, which this chain leaves
//   out, counted anyway). The outer arctangent is atan_small with the scale
//   folded in: its coefficients' rounding (1.01u relative), the
//   straightforward product B*scale, the platform's ulp of atan and the
//   interval's two ends, 6.01u in all, against the 2u of the atan rule, the
//   4u of drum_output_rule and again 2u added to the kernel's bound.
constexpr bound sd_inner_arg_rule() {
  constexpr double S = fastmath::sin_max_arg * rate / two_forty_pi;
  constexpr double c_over_rate = two_forty_pi / rate;
  constexpr double e = 5 * u + u * S * grow;
  constexpr double x_gap = (e + 2.0001 * u * (S + e)) * c_over_rate;
  constexpr double t_gap = u * (4 * S + 40) * c_over_rate * grow;
  constexpr double straightforward = 0.05 * (x_gap + 0x1p-52 + 0.4 * u + 1.4 * u * grow) + 0.07 * u * grow;
  constexpr double fast = 0.05 * (fastmath::sin_abs_bound + t_gap) + 0.201 * u + 0.07 * u * grow;
  return {(straightforward + fast) * grow, 0.07 * grow};
}
inline constexpr double sd_unit_width =
    drum_unit_width(atan_rule(sd_inner_arg_rule(), fastmath::atan_short_rel_bound + 2 * u), twenty_over_pi,
                    fastmath::atan_small_rel_bound + 2 * u);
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

// The hi-hats' integer noise in single precision: k = trunc(v), v =
// fl(k_scale*noise_value(r)), from the exact integer w = 2r - D (D = 2^31 -
// 1, |w| <= D) as p = fl(fl(w)*b) in single precision with b = k_scale/D
// rounded to double, then to single. Against k_scale*w/D: fl(w), b and the
// product each round by 2^-24, and b's double quotient by u, so |p -
// k_scale*w/D| <= |k_scale|*(3*2^-24 + u) to first order (|w/D| <= 1). The
// straightforward v is within |k_scale|*3u of it: noise_value's quotient
// 2r/D <= 2 rounds by at most 2u, its subtraction of 1 by u, and the product
// by k_scale by u more. Forming p - E and p + E in single rounds by 2^-24 of
// |p| + E, which a fourth 2^-24 covers: with E = |k_scale|*hat_k_single_rel,
// p - E <= v <= p + E after the roundings, and equal truncations of both ends
// give k (truncation being monotonic).
inline constexpr double hat_k_single_rel = margin * (4 * single_u + 4 * u) * grow;

// The widths are far below one unit of the output even at large amplitudes
// (|scale| = 101859*|a|): a drum sample needs the fallback only when its value
// lies within about 2e-5*|a| of an integer, a hi-hat sample within 1e-9.
static_assert(bd_unit_width < 1.5e-10 && sd_unit_width < 2e-10 && hat_rel_width < 1e-13);
// In single precision a hi-hat sample needs the double evaluation when its
// Y lies within about 6e-7*|Y| of an integer: at most 0.7% of the samples of
// a voice at full amplitude.
static_assert(hat_single_rel < 6.1e-7);
// The integer noise k needs its double evaluation when v lies within about
// 4.8e-7*|k_scale| of an integer: about 3% of the samples at full amplitude.
static_assert(hat_k_single_rel < 4.8e-7);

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
