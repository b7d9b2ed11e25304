#include <cmath>

#include "synth/constants.h"
#include "synth/voices.h"

namespace synth {

void gen_bd(std::int32_t start, std::int32_t length, double ampl) {
  const float a = to_single(ampl);
  const double scale = drum_scale(a);
  const span s = in_buffer(start, length);
  for (std::int64_t i = s.lo; i < s.hi; ++i) {
    const double di = static_cast<double>(i);
    const double x = (hundred_pi * di) / rate;
    const double A = std::atan(std::sin(x) * 0.2);
    const double P = std::pow(0.5, 24.0 * di / length);  // 24 halvings
    const double B = std::atan(P * ((ten_over_pi * A) * 0.2));
    mix(start + i, to_i32(B * scale));
  }
}

}  // namespace synth
