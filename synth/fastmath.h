// Fast polynomial kernels for the three transcendental functions the voices
// call, each with a stated bound on its error against the true function. The
// voices use them only through a certified evaluation (synth/certify.h): a
// sample whose value could differ from the platform's evaluation is recomputed
// with std::sin, std::atan and std::pow.
//
// Every kernel is branch-free straight-line double arithmetic (no FMA: the
// project builds with -ffp-contract=off), so its result is the same on every
// x86-64 and in any vector width.
//
// Error bounds (u = 2^-53, the unit roundoff of double)
// -----------------------------------------------------
// Each bound is against the true real function at the same double argument.
// It was obtained in three steps:
//   1. the approximation error of the polynomial, from its fit in 50-digit
//      arithmetic (Chebyshev interpolation of the function over the reduced
//      range; for the snare's kernels a near-minimax fit by Lawson's
//      iteration against 40-digit values; coefficients then rounded to
//      double);
//   2. the largest difference from the platform function measured over the
//      whole argument range the kernel serves (tests/test_kernels.cpp, opt-in
//      run over 10^8 points; figures below), plus the platform's own error of
//      at most 1 ulp;
//   3. a margin of about 2x over the larger of the two.
// tests/test_kernels.cpp checks max|fast - platform| + 1 ulp <= bound on every
// CI run.
//
// The degrees are chosen for speed, not for the last bit: the certified
// evaluation needs the fallback only for samples within the final width of an
// integer, and with these kernels that width stays near 2e-5 of one output
// unit, so fallbacks remain a few in 10^5 samples.
//
// sin_half_turns, sin(pi*t) for |t| <= 2420 (the snare's phases in half
// turns, sin_max_arg/pi), absolute bound 2.5e-11 against the true sin(pi*t):
//   reduction: k = nearest integer to t, f = t - k in [-1/2, 1/2], exact
//   (Sterbenz: k lies within a factor of two of t once |t| >= 1/2, and is 0
//   below). sin(pi*t) = (-1)^k sin(pi*f), and sin(pi*f) = f*q(f^2), q of
//   degree 5 with pi folded into its coefficients (no rounding of pi*f):
//   approximation error 1.33e-11 absolute on |f| <= 1/2 (a near-minimax fit,
//   Lawson's iteration, then the coefficients rounded to double); the
//   roundings of the evaluation add a few 1e-16. Measured: max |fast -
//   platform sin(pi_d*t)| + 1 ulp = 1.40e-11 (3*10^7 points).
//   The snare's phase is x = ((i + 5n)*C)/44100; computing t = x/pi
//   directly, with the constant C/(44100*pi), saves the division and the
//   three-part reduction that sin x itself would need. The distance between
//   pi*t and the x the straightforward evaluation forms is bounded in
//   synth/certify.h.
//
// atan_fast, |z| <= 0.2 (the bass drum's arctangent), relative bound
// 1.5e-10: atan z = z + z*w*h(w), w = z^2 <= 0.04, h of degree 3: relative
//   approximation error 6.65e-11; the leading term z is exact, so rounding
//   adds about 2u relative. Measured: max (|fast - platform| + 1 ulp)/|atan z|
//   = 6.67e-11 (10^8 points).
//
// atan_small and atan_short, atan z = z*q(z^2), the snare's two
// arctangents: its outer argument is at most 4/pi*atan(0.07) < 0.0890
// (atan_small, |z| <= 0.09, q of degree 3, relative bound 7.5e-12:
// approximation error 3.69e-12 relative), its inner one at most 1.4*0.05 =
// 0.07 with a few roundings (atan_short, |z| <= 0.0701, q of degree 2,
// relative bound 1e-9: approximation error 5.27e-10 relative; the snare's
// certified width allows it, see synth/certify.h). Both near-minimax fits
// in relative error, rounded to double. The evaluation rounds w, each of
// the Horner steps (partial values within a factor 1.003 of q, whose terms
// all stay below 0.003 of its leading one) and the final product: at most
// 5u relative, far inside the margin. Measured: max (|fast - platform| + 1
// ulp)/|atan z| = 3.69e-12 and 5.27e-10 (3.3*10^7 points each), the same
// with the snare's factors folded in.
//
// Folded factors: sin_half_turns and the two snare arctangents also take
// their coefficients times a factor a (scaled: each product rounded once),
// to give a*sin(pi*t) or a*atan(z) without a multiplication of their own.
// Each rounded coefficient is within u of a*q_k relatively, which moves the
// value by at most u*|a*f|*sum |q_k| f^2k: for sin at most 2.3u*|a| (the sum
// is largest at f = 1/2, 4.60, and |f| <= 1/2), for atan at most 1.01u
// relative (the sum stays within 1.006 of q(w) for w <= 0.0081). Both are
// far inside the bounds' margins: the bounds, times |a|, still hold.
//
// exp2_neg, 0 <= q <= 24 (every envelope 2^-q = pow(0.5, q)), relative bound
// 3e-15: j = nearest integer to q, f = q - j in [-0.5, 0.5] (exact), 2^-q =
//   2^-j * p(f), p(f) = 1 + f*g(f), g of degree 9: relative approximation
//   error 7.1e-16; 2^-j is built from its exponent bits and the product is
//   exact, evaluation rounding about 3u. When q is a whole number f = 0,
//   p(0) = 1 exactly and the result is exactly 2^-q. It runs once per block
//   of samples, not per sample, so it keeps full accuracy. Measured:
//   max (|fast - platform| + 1 ulp)/2^-q = 9.4e-16 (2*10^8 points).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "synth/bit_cast.h"

namespace synth::fastmath {

inline constexpr double sin_abs_bound = 2.5e-11;
inline constexpr double atan_rel_bound = 1.5e-10;
inline constexpr double exp2_rel_bound = 3e-15;
inline constexpr double atan_small_rel_bound = 7.5e-12;
inline constexpr double atan_short_rel_bound = 1e-9;

// Argument ranges the bounds hold on: sin(pi*t) for |t| <= sin_max_turns,
// that is |pi*t| <= sin_max_arg.
inline constexpr double sin_max_arg = 7600.0;
inline constexpr double sin_max_turns = 2420.0;  // 7600/pi = 2419.16...
inline constexpr double atan_max_arg = 0.2;
inline constexpr double atan_small_max_arg = 0.09;
inline constexpr double atan_short_max_arg = 0.0701;
inline constexpr double exp2_max_arg = 24.0;

namespace detail {

// 1.5 * 2^52: adding it to a double of magnitude below 2^51 rounds that value
// to an integer (round to nearest even) that sits in the low mantissa bits.
inline constexpr double round_magic = 6755399441055744.0;

// atan z = z + z*w*h(w), w = z^2, z in [-0.2, 0.2].
inline constexpr double atan_h[] = {-0.33333333163259726, 0.19999863797437112, -0.14268591859637475,
                                    0.1041634946744596};

// 2^-f = 1 + f*g(f), f in [-0.5, 0.5].
inline constexpr double exp2_g[] = {-0.6931471805599462,     0.24022650695910075,    -0.05550410866465167,
                                    0.009618129107618665,    -0.0013333558200794592, 0.00015403530424776529,
                                    -1.5252672924850737e-05, 1.3215451633221434e-06, -1.0205905413765595e-07,
                                    7.070977866508138e-09};

template <std::size_t N>
inline double horner(const double (&c)[N], double t) {
  double p = c[N - 1];
  for (std::size_t j = N - 1; j-- > 0;) {
    p = p * t + c[j];
  }
  return p;
}

template <std::size_t N>
inline double horner(const std::array<double, N>& c, double t) {
  double p = c[N - 1];
  for (std::size_t j = N - 1; j-- > 0;) {
    p = p * t + c[j];
  }
  return p;
}

}  // namespace detail

// The coefficients q_k of an odd polynomial x*q(x^2).
template <std::size_t N>
using odd_coefficients = std::array<double, N>;

// sin(pi*f) = f*q(f^2), f in [-1/2, 1/2].
inline constexpr odd_coefficients<6> sin_q = {3.1415926532437513,  -5.167712741221536,  2.550162794720027,
                                              -0.5992474048924576, 0.08203123008800406, -0.00700050027579395};
// atan z = z*q(z^2), z in [-0.09, 0.09].
inline constexpr odd_coefficients<4> atan_small_q = {0.9999999999963222, -0.3333333187892778,
                                                     0.19999100427848923, -0.14107416031749445};
// atan z = z*q(z^2), z in [-0.0701, 0.0701].
inline constexpr odd_coefficients<3> atan_short_q = {0.9999999994742886, -0.333331405205827,
                                                     0.19895183897084995};

// The coefficients times a, each product rounded once: the polynomial of
// a times the function.
template <std::size_t N>
constexpr odd_coefficients<N> scaled(const odd_coefficients<N>& q, double a) {
  odd_coefficients<N> s{};
  for (std::size_t k = 0; k < N; ++k) {
    s[k] = a * q[k];
  }
  return s;
}

// The reduced phase of t, |t| < 2^51: (-1)^k*f for k the nearest integer to
// t and f = t - k in [-1/2, 1/2], so that sin(pi*t) = sin(pi*reduced).
inline double reduce_half_turns(double t) {
  using namespace detail;
  const double s = t + round_magic;
  const double k = s - round_magic;
  const double f = t - k;
  // The parity of k is the lowest mantissa bit of s; negating f is exact.
  const std::uint64_t sign = synth::bit_cast<std::uint64_t>(s) << 63;
  return synth::bit_cast<double>(synth::bit_cast<std::uint64_t>(f) ^ sign);
}

// a*sin(pi*f) for |f| <= 1/2, q = scaled(sin_q, a).
inline double sin_reduced(double f, const odd_coefficients<6>& q) { return f * detail::horner(q, f * f); }

// a*sin(pi*t) for |t| <= sin_max_turns, q = scaled(sin_q, a).
inline double sin_half_turns(double t, const odd_coefficients<6>& q) {
  return sin_reduced(reduce_half_turns(t), q);
}
inline double sin_half_turns(double t) { return sin_half_turns(t, sin_q); }

// atan z for |z| <= atan_max_arg.
inline double atan_fast(double z) {
  const double w = z * z;
  return z + z * (w * detail::horner(detail::atan_h, w));
}

// a*atan z for |z| <= atan_small_max_arg, q = scaled(atan_small_q, a).
inline double atan_small(double z, const odd_coefficients<4>& q) { return z * detail::horner(q, z * z); }
inline double atan_small(double z) { return atan_small(z, atan_small_q); }

// a*atan z for |z| <= atan_short_max_arg, q = scaled(atan_short_q, a).
inline double atan_short(double z, const odd_coefficients<3>& q) { return z * detail::horner(q, z * z); }
inline double atan_short(double z) { return atan_short(z, atan_short_q); }

// 2^-q, that is pow(0.5, q), for 0 <= q <= exp2_max_arg. Exact when q is a
// whole number.
inline double exp2_neg(double q) {
  using namespace detail;
  const double t = q + round_magic;
  const double j = t - round_magic;
  const double f = q - j;
  const double p = 1.0 + f * horner(exp2_g, f);
  // 2^-j from its biased exponent 1023 - j; j sits in the low bits of t.
  const std::uint64_t jbits = synth::bit_cast<std::uint64_t>(t) - synth::bit_cast<std::uint64_t>(round_magic);
  const double two_neg_j = synth::bit_cast<double>((1023 - jbits) << 52);
  return two_neg_j * p;
}

// True when the platform's pow(0.5, q) is exactly 2^-q for every whole q from
// 0 to 24, so that exp2_neg and the platform agree bit for bit there. Asks
// the platform each time (25 calls of pow); a render keeps the answer in its
// state.
bool platform_pow_exact_at_integers();

}  // namespace synth::fastmath
