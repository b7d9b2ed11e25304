// The voices' transcendental formulas of synth/formulas.h evaluated with the
// fast kernels of synth/fastmath.h: the same operations in the same order,
// with sin_fast, atan_fast in place of std::sin, std::atan. synth/certify.h
// bounds the distance between the two evaluations.
#pragma once

#include "synth/constants.h"
#include "synth/fastmath.h"

namespace synth::chain {

// bd_inner: A = atan(sin(x)*0.2), x = 100*pi*i/44100.
inline double bd_inner_fast(double i) {
  return fastmath::atan_fast(fastmath::sin_fast((hundred_pi * i) / rate) * 0.2);
}

// bd_shape: B = atan(P*((10/pi*A)*0.2)).
inline double bd_shape_fast(double P, double A) { return fastmath::atan_fast(P * ((ten_over_pi * A) * 0.2)); }

// sd_inner: A = atan((sin(x) + 0.4*n)*0.05), x = 240*pi*(i + 5n)/44100.
inline double sd_inner_fast(double i, double n) {
  const double x = ((i + n * 5) * two_forty_pi) / rate;
  return fastmath::atan_fast((fastmath::sin_fast(x) + 0.4 * n) * 0.05);
}

// sd_shape: B = atan(z), z = sd_outer_arg(P, A).
inline double sd_shape_fast(double z) { return fastmath::atan_fast(z); }

}  // namespace synth::chain
