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

// Bass drum decay: 24 halvings over the voice's length (a real quotient).
inline double bd_decay(double i, std::int32_t length) { return std::pow(0.5, 24.0 * i / length); }

// Bass drum value before the amplitude scale, from its decay P and inner value A.
inline double bd_shape(double P, double A) { return std::atan(P * ((ten_over_pi * A) * 0.2)); }

// Snare phase at offset i with the sample's noise value n: the 120 Hz sine's
// time displaced by up to five samples by the noise.
inline double sd_phase(double i, double n) { return ((i + n * 5) * two_forty_pi) / rate; }

// Snare inner value at offset i with the sample's noise value n: sine plus
// noise, saturated.
inline double sd_inner(double i, double n) { return std::atan((std::sin(sd_phase(i, n)) + 0.4 * n) * 0.05); }

// Snare decay: 18 halvings over the voice's length.
inline double sd_decay(double i, std::int32_t length) { return std::pow(0.5, 18.0 * i / length); }

// Argument of the snare's outer arctangent, from its decay P and inner value A.
inline double sd_outer_arg(double P, double A) { return P * ((twenty_over_pi * A) * 0.2); }

// Snare value before the amplitude scale.
inline double sd_shape(double z) { return std::atan(z); }

// Fast hi-hat decay, 24 halvings per voice length: the closed hi-hat's
// envelope and the open hi-hat's tail. The same doubles as bd_decay.
inline double hat_decay(double i, std::int32_t length) { return std::pow(0.5, 24.0 * i / length); }

// Open hi-hat body decay: 2.4 halvings over the voice's length.
inline double hho_body_decay(double i, std::int32_t length) { return std::pow(0.5, (2.4 * i) / length); }

// Level the open hi-hat's tail starts from: the body's decay at offset N - 1
// (N - 1, not the split offset).
inline double hho_tail_level(std::int32_t length) {
  return std::pow(0.5, ((0.9 * static_cast<double>(length - 1)) * 2.4) / length);
}

// The reduced hi-hat value: the low 16 bits of m as a signed number, divided
// by 3 toward zero.
inline std::int16_t hat_reduce(std::int32_t m) {
  return static_cast<std::int16_t>(static_cast<std::int16_t>(static_cast<std::uint16_t>(m)) / 3);
}

}  // namespace synth
