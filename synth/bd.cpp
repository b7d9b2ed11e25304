#include <cmath>

#include "synth/constants.h"
#include "synth/formulas.h"
#include "synth/tables.h"
#include "synth/voices.h"

namespace synth {

// The drum's value before the amplitude scale depends only on i and length:
// it comes from a table shared by every bass drum of that length. Only the
// in-buffer offsets before the drum falls silent are visited.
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
    return bd_decay(static_cast<double>(i), length) * bound < silent_below;
  });
  if (const double* B = table(table_kind::bd_value, length, end)) {
    for (std::int64_t i = s.lo; i < end; ++i) {
      mix(start + i, to_i32(B[i] * scale));
    }
    return;
  }
  for (std::int64_t i = s.lo; i < end; ++i) {
    const auto di = static_cast<double>(i);
    mix(start + i, to_i32(bd_shape(bd_decay(di, length), bd_inner(di)) * scale));
  }
}

}  // namespace synth
