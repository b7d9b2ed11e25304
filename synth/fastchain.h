// The voices' transcendental formulas of synth/formulas.h evaluated with the
// fast kernels of synth/fastmath.h: the same operations in the same order,
// with sin_fast, atan_fast in place of std::sin, std::atan. synth/certify.h
// bounds the distance between the two evaluations.
#pragma once

#include "synth/constants.h"
#include "synth/fastmath.h"
#include "synth/formulas.h"

namespace synth::chain {

// bd_inner: A = atan(sin(x)*0.2), x = 100*pi*i/44100. In steps too, for
// loops that run each step over many samples.
inline double bd_argument(double i) { return (hundred_pi * i) / rate; }
inline double bd_inner_from_sin(double s) { return fastmath::atan_fast(s * 0.2); }
inline double bd_inner_fast(double i) { return bd_inner_from_sin(fastmath::sin_fast(bd_argument(i))); }

// bd_shape: B = atan(P*((10/pi*A)*0.2)).
inline double bd_shape_fast(double P, double A) { return fastmath::atan_fast(P * ((ten_over_pi * A) * 0.2)); }

// sd_inner: A = atan((sin(x) + 0.4*n)*0.05), x = sd_phase(i, n). In steps
// too.
inline double sd_inner_from_sin(double s, double n) { return fastmath::atan_fast((s + 0.4 * n) * 0.05); }
inline double sd_inner_fast(double i, double n) {
  return sd_inner_from_sin(fastmath::sin_fast(sd_phase(i, n)), n);
}

// sd_shape: B = atan(z), z = sd_outer_arg(P, A).
inline double sd_shape_fast(double z) { return fastmath::atan_fast(z); }

}  // namespace synth::chain
