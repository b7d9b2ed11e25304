// The voices' per-sample formulas exactly as written, for the test oracles
// (the straightforward renderer, the one-by-one renderer, the block-code
// tests). Kept apart from the program's own code on purpose: a fault there
// must not reach the oracles too.
#pragma once

#include <cmath>
#include <cstdint>

#include "synth/convert.h"
#include "synth/noise.h"

namespace oracle {

inline constexpr double hundred_pi = 314.1592653589793;
inline constexpr double two_forty_pi = 753.9822368615503;
inline constexpr double ten_over_pi = 3.183098861837907;
inline constexpr double twenty_over_pi = 6.366197723675814;
inline constexpr double two_over_pi = 0.6366197723675814;

// One draw of the shared noise source as a value from -1 to 1.
inline double next_noise(std::uint64_t& state) { return 2.0 * synth::noise_rand(state) / 2147483647.0 - 1.0; }

// The bass drum's value at offset i.
inline std::int32_t bd_value(double i, std::int32_t length, float a) {
  const double x = (hundred_pi * i) / 44100;
  const double A = std::atan(std::sin(x) * 0.2);
  const double P = std::pow(0.5, 24.0 * i / length);
  const double B = std::atan(P * ((ten_over_pi * A) * 0.2));
  return synth::to_i32(B * (((32000.0 * a) * two_over_pi) * 5));
}

// The snare's value at offset i with noise value n.
inline std::int32_t sd_value(double i, double n, std::int32_t length, float a) {
  const double x = ((i + n * 5) * two_forty_pi) / 44100;
  const double A = std::atan((std::sin(x) + 0.4 * n) * 0.05);
  const double P = std::pow(0.5, 18.0 * i / length);
  const double B = std::atan(P * ((twenty_over_pi * A) * 0.2));
  return synth::to_i32(B * (((32000.0 * a) * two_over_pi) * 5));
}

// A hi-hat's integer noise k from noise value n.
inline std::int32_t hat_noise(double n, float a) { return synth::to_i32((32000.0 * a) * n); }

// The enveloped noise m at offset i: the closed hi-hat and the open hi-hat's
// tail decay by 24 halvings per length, the body by 2.4; the tail scales k by
// its level L first.
inline double hhc_level(double i, std::int32_t length, std::int32_t k) {
  return std::pow(0.5, 24.0 * i / length) * k;
}
inline double hho_body_level(double i, std::int32_t length, std::int32_t k) {
  return std::pow(0.5, (2.4 * i) / length) * k;
}
inline double hho_tail_level(double i, std::int32_t length, double L, std::int32_t k) {
  return std::pow(0.5, 24.0 * i / length) * (L * k);
}
inline double hho_level_L(std::int32_t length) {
  return std::pow(0.5, ((0.9 * static_cast<double>(std::int64_t{length} - 1)) * 2.4) / length);
}

// The reduced value: the low 16 bits of m as a signed number, divided by 3.
inline std::int16_t reduce(std::int32_t m) {
  const auto low = static_cast<std::int16_t>(static_cast<std::uint16_t>(m));
  return static_cast<std::int16_t>(low / 3);
}

}  // namespace oracle
