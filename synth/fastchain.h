// The voices' transcendental formulas of synth/formulas.h evaluated with the
// fast kernels of synth/fastmath.h: the same chain of operations, with
// sin_half_turns and atan_fast (atan_small for the snare's arguments, at
// most 0.09) in place of std::sin and std::atan, the sine
// phases formed in half turns (without the division by the rate), and the
// snare's noise value formed with a multiplication in place of the division.
// synth/certify.h bounds the distance between the two evaluations.
#pragma once

#include <cstdint>

#include "synth/constants.h"
#include "synth/fastmath.h"
#include "synth/formulas.h"

namespace synth::chain {

// The noise value 2r/2147483647 - 1 with the quotient formed as r times the
// double nearest 2/2147483647 (2^-30 + 2^-61): within noise_value_gap of the
// straightforward noise_value(r), see synth/certify.h.
inline constexpr double two_over_noise_max = 0x1.0000000200000p-30;
inline double noise_value_fast(std::int32_t r) { return r * two_over_noise_max - 1.0; }

// The phases in half turns: x/pi for the bass drum's x = 100*pi*i/44100 and
// the snare's x = ((i + 5n)*240*pi)/44100, each with the double nearest the
// real C/(44100*pi) for the double constant C of its phase (both within
// 5e-17 of it relatively).
inline constexpr double bd_turns_per_sample = 0x1.293725bb804a5p-9;  // hundred_pi/(44100*pi)
inline constexpr double sd_turns_per_sample = 0x1.64a893adcd25fp-8;  // two_forty_pi/(44100*pi)
inline double bd_turns(double i) { return i * bd_turns_per_sample; }
inline double sd_turns(double i, double n) { return (i + n * 5) * sd_turns_per_sample; }

// bd_inner: A = atan(sin(x)*0.2). In steps too, for loops that run each step
// over many samples.
inline double bd_inner_from_sin(double s) { return fastmath::atan_fast(s * 0.2); }
inline double bd_inner_fast(double i) { return bd_inner_from_sin(fastmath::sin_half_turns(bd_turns(i))); }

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
