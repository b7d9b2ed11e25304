#include <cmath>

#include "synth/constants.h"
#include "synth/fastblock.h"
#include "synth/tables.h"
#include "synth/voice_span.h"
#include "synth/voices.h"

namespace synth {

// The drum's shape before the amplitude scale depends only on i and length:
// it comes from a table shared by every bass drum of that length, and each
// value made from it is certified (synth/fastblock.h). Only the in-buffer
// offsets before the drum falls silent are visited.
void gen_bd(std::int32_t start, std::int32_t length, double ampl) {
  const float a = to_single(ampl);
  const span s = in_buffer(start, length);
  if (s.lo == s.hi) {
    return;
  }
  // |value| <= P * (10/pi * max|A| * 0.2) * |scale|.
  const double peak = ((ten_over_pi * bd_inner_max) * 0.2) * std::fabs(drum_scale(a));
  const std::int64_t end = first_silent(s, bd_halvings, length, peak, silent_below);
  const double* B = bd_shape_table(length, s.lo, end);
  mix_stretches(start, s.lo, end, [&](std::int64_t i, std::int64_t n, std::int32_t* v) {
    if (B != nullptr) {
      fast::bd_scaled(B + i, length, a, i, i + n, v);
    } else {
      fast::bd_values(length, a, i, i + n, v);
    }
  });
}

}  // namespace synth
