#include <algorithm>
#include <cmath>

#include "synth/constants.h"
#include "synth/fastblock.h"
#include "synth/voices.h"

namespace synth {

// The values come from the certified block evaluation (synth/fastblock.h), a
// stretch at a time. Once the decay makes every sample silent the remaining
// draws are skipped.
void gen_sd(std::int32_t start, std::int32_t length, double ampl) {
  if (length <= 0) {
    return;
  }
  const float a = to_single(ampl);
  const double scale = drum_scale(a);
  const span s = in_buffer(start, length);
  // |value| <= P * (20/pi * max|A| * 0.2) * |scale|.
  const double bound = ((twenty_over_pi * sd_inner_max) * 0.2) * std::fabs(scale);
  const std::int64_t end = first_silent(s.lo, s.hi, [&](std::int64_t i) {
    return fast::decay_above(18, static_cast<double>(i), length) * bound < silent_below;
  });
  noise_skip(static_cast<std::uint64_t>(s.lo));
  constexpr std::int64_t stretch = 4096;
  std::int32_t v[stretch];
  for (std::int64_t i = s.lo; i < end; i += stretch) {
    const std::int64_t count = std::min(stretch, end - i);
    fast::sd_values(length, a, i, i + count, v);
    mix_span(start + i, v, static_cast<std::size_t>(count));
  }
  noise_skip(static_cast<std::uint64_t>(length - end));
}

}  // namespace synth
