// The drums' per-sample chains in two evaluations with the same operations:
// `fast` with the kernels of synth/fastmath.h, `exact` with the platform's
// sin, atan and pow (the straightforward evaluation). synth/certify.h bounds
// the distance between the two.
#pragma once

#include <cmath>

#include "synth/constants.h"
#include "synth/fastmath.h"

namespace synth::chain {

// The bass drum's inner value A = atan(sin(x)*0.2), x = 100*pi*i/44100; it
// depends on the offset i alone.
inline double bd_head_fast(double i) {
  return fastmath::atan_fast(fastmath::sin_fast((hundred_pi * i) / rate) * 0.2);
}
inline double bd_head_exact(double i) { return std::atan(std::sin((hundred_pi * i) / rate) * 0.2); }

// The snare's inner value A = atan((sin(x) + 0.4*n)*0.05), x = 240*pi*(i + 5n)/44100.
inline double sd_head_fast(double i, double n) {
  const double x = ((i + n * 5) * two_forty_pi) / rate;
  return fastmath::atan_fast((fastmath::sin_fast(x) + 0.4 * n) * 0.05);
}
inline double sd_head_exact(double i, double n) {
  const double x = ((i + n * 5) * two_forty_pi) / rate;
  return std::atan((std::sin(x) + 0.4 * n) * 0.05);
}

// The common end of both drums, B = atan(P*((c*A)*0.2)), c being 10/pi for
// the bass drum and 20/pi for the snare, P the envelope.
inline double drum_tail_fast(double A, double P, double c) {
  return fastmath::atan_fast(P * ((c * A) * 0.2));
}
inline double drum_tail_exact(double A, double P, double c) { return std::atan(P * ((c * A) * 0.2)); }

}  // namespace synth::chain
