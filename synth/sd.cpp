#include <cmath>

#include "synth/constants.h"
#include "synth/formulas.h"
#include "synth/tables.h"
#include "synth/voices.h"

namespace synth {

namespace {

// One snare sample at offset i with decay P: draws its noise value, then adds
// the value unless it is provably below 1 in magnitude.
inline void sd_sample(std::int64_t pos, double di, double P, double scale, double abs_scale) {
  const double n = noise_value(noise_rand());
  const double z = sd_outer_arg(P, sd_inner(di, n));
  // |atan(z) * scale| <= |z| * |scale|: below 1, the value truncates to 0.
  if (std::fabs(z) * abs_scale < silent_below) {
    return;
  }
  mix(pos, to_i32(sd_shape(z) * scale));
}

}  // namespace

// The decay comes from a table shared by every snare of the same length.
// Once the decay makes every sample silent the remaining draws are skipped.
void gen_sd(std::int32_t start, std::int32_t length, double ampl) {
  if (length <= 0) {
    return;
  }
  const float a = to_single(ampl);
  const double scale = drum_scale(a);
  const double abs_scale = std::fabs(scale);
  const span s = in_buffer(start, length);
  // |value| <= P * (20/pi * max|A| * 0.2) * |scale|.
  const double bound = ((twenty_over_pi * sd_inner_max) * 0.2) * abs_scale;
  const std::int64_t end = first_silent(s.lo, s.hi, [&](std::int64_t i) {
    return sd_decay(static_cast<double>(i), length) * bound < silent_below;
  });
  noise_skip(static_cast<std::uint64_t>(s.lo));
  if (const double* P = table(table_kind::sd_decay, length, end)) {
    for (std::int64_t i = s.lo; i < end; ++i) {
      sd_sample(start + i, static_cast<double>(i), P[i], scale, abs_scale);
    }
  } else {
    for (std::int64_t i = s.lo; i < end; ++i) {
      const auto di = static_cast<double>(i);
      sd_sample(start + i, di, sd_decay(di, length), scale, abs_scale);
    }
  }
  noise_skip(static_cast<std::uint64_t>(length - end));
}

}  // namespace synth
