// The per-sample formulas of the four voices, each written once, in the order
// of operations the voices are defined with. The renderers and the tables of
// synth/tables.h evaluate every real value through these functions, so a
// cached value is bit for bit the value the plain loop would compute.
#pragma once

#include <cmath>
#include <cstdint>

#include "synth/constants.h"

namespace synth {

// Bass drum, inner saturation of the 50 Hz sine at offset i: depends on i only.
inline double bd_inner(double i) {
  const double x = (hundred_pi * i) / rate;
  return std::atan(std::sin(x) * 0.2);
}

// Every voice's decay at offset i: `halvings` halvings over the voice's
// length, the exponent a real quotient (synth/constants.h names the halvings).
inline double decay(double halvings, double i, std::int32_t length) {
  return std::pow(0.5, (halvings * i) / length);
}

// Bass drum value before the amplitude scale, from its decay P and inner value A.
inline double bd_shape(double P, double A) { return std::atan(P * ((ten_over_pi * A) * 0.2)); }

// Snare phase at offset i with the sample's noise value n: the 120 Hz sine's
// time displaced by up to five samples by the noise.
inline double sd_phase(double i, double n) { return ((i + n * 5) * two_forty_pi) / rate; }

// Snare inner value at offset i with the sample's noise value n: sine plus
// noise, saturated.
inline double sd_inner(double i, double n) { return std::atan((std::sin(sd_phase(i, n)) + 0.4 * n) * 0.05); }

// Argument of the snare's outer arctangent, from its decay P and inner value A.
inline double sd_outer_arg(double P, double A) { return P * ((twenty_over_pi * A) * 0.2); }

// Snare value before the amplitude scale.
inline double sd_shape(double z) { return std::atan(z); }

// The bass drum's value at offset i before the amplitude scale.
inline double bd_unscaled(double i, std::int32_t length) {
  return bd_shape(decay(bd_halvings, i, length), bd_inner(i));
}

// The snare's value at offset i, with the sample's noise value n, before the
// amplitude scale.
inline double sd_unscaled(double i, double n, std::int32_t length) {
  return sd_shape(sd_outer_arg(decay(sd_halvings, i, length), sd_inner(i, n)));
}

// Level the open hi-hat's tail starts from: the body's decay at 0.9*(N - 1),
// close to but not the same as its decay at the split offset.
inline double hho_tail_level(std::int32_t length) {
  return decay(hho_body_halvings, 0.9 * static_cast<double>(length - 1), length);
}

// The open hi-hat's split offset J of a voice of N >= 1 samples: the body
// runs while i < 0.9*N and the tail, placed at trunc(0.9*N), while i <
// (1 - 0.9)*N. In exact integers (plain doubles would round 0.9*N to a whole
// number when N is a multiple of 10): J = floor(9N/10), J + 1 body samples
// and N - J tail samples, N + 1 draws in all.
constexpr std::int64_t hho_split(std::int64_t N) { return 9 * N / 10; }

// The reduced hi-hat value: the low 16 bits of m as a signed number, divided
// by 3 toward zero.
inline std::int16_t hat_reduce(std::int32_t m) {
  return static_cast<std::int16_t>(static_cast<std::int16_t>(static_cast<std::uint16_t>(m)) / 3);
}

}  // namespace synth
