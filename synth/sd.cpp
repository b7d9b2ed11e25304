#include <cmath>

#include "synth/constants.h"
#include "synth/voices.h"

namespace synth {

void gen_sd(std::int32_t start, std::int32_t length, double ampl) {
  if (length <= 0) {
    return;
  }
  const float a = to_single(ampl);
  const double scale = drum_scale(a);
  const span s = in_buffer(start, length);
  noise_skip(static_cast<std::uint64_t>(s.lo));
  for (std::int64_t i = s.lo; i < s.hi; ++i) {
    const double di = static_cast<double>(i);
    const double n = noise_value(noise_rand());
    // The noise displaces the 120 Hz sine by up to five samples either way.
    const double x = ((di + n * 5) * two_forty_pi) / rate;
    const double A = std::atan((std::sin(x) + 0.4 * n) * 0.05);
    const double P = std::pow(0.5, 18.0 * di / length);  // 18 halvings
    const double B = std::atan(P * ((twenty_over_pi * A) * 0.2));
    mix(start + i, to_i32(B * scale));
  }
  noise_skip(static_cast<std::uint64_t>(length - s.hi));
}

}  // namespace synth
