#include <algorithm>
#include <cmath>

#include "synth/constants.h"
#include "synth/fastblock.h"
#include "synth/tables.h"
#include "synth/voices.h"

namespace synth {

// The drum's shape before the amplitude scale depends only on i and length:
// it comes from a table shared by every bass drum of that length, and each
// value made from it is certified (synth/fastblock.h). Only the in-buffer
// offsets before the drum falls silent are visited.
void gen_bd(std::int32_t start, std::int32_t length, double ampl) {
  const float a = to_single(ampl);
  const double scale = drum_scale(a);
  const span s = in_buffer(start, length);
  if (s.lo == s.hi) {
    return;
  }
  // |value| <= P * (10/pi * max|A| * 0.2) * |scale|.
  const double bound = ((ten_over_pi * bd_inner_max) * 0.2) * std::fabs(scale);
  const std::int64_t end = first_silent(s.lo, s.hi, [&](std::int64_t i) {
    return fast::decay_above(24, static_cast<double>(i), length) * bound < silent_below;
  });
  const double* B = table(table_kind::bd_value, length, s.lo, end);
  constexpr std::int64_t stretch = 4096;
  std::int32_t v[stretch];
  for (std::int64_t i = s.lo; i < end; i += stretch) {
    const std::int64_t count = std::min(stretch, end - i);
    if (B != nullptr) {
      fast::bd_scaled(B + i, length, a, i, i + count, v);
    } else {
      fast::bd_values(length, a, i, i + count, v);
    }
    mix_span(start + i, v, static_cast<std::size_t>(count));
  }
}

}  // namespace synth
