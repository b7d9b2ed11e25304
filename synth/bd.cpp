#include <cmath>

#include "synth/constants.h"
#include "synth/fastblock.h"
#include "synth/tables.h"
#include "synth/voice_span.h"
#include "synth/voices.h"

namespace synth {

namespace {

// The in-buffer offsets of a drum that may sound: those before it falls
// silent.
span audible(std::int32_t start, std::int32_t length, float a) {
  const span s = in_buffer(start, length);
  if (s.lo == s.hi) {
    return s;
  }
  // |value| <= P * (10/pi * max|A| * 0.2) * |scale|.
  const double peak = ((ten_over_pi * bd_inner_max) * 0.2) * std::fabs(drum_scale(a));
  return {s.lo, first_silent(s, bd_halvings, length, peak, silent_below)};
}

// The drum's values depend only on i, length and amplitude: a drum like the
// last one whose values were kept mixes those. Otherwise its shape before the
// amplitude scale, which depends only on i and length, comes from a table
// shared by every bass drum of that length in the render, and each value made
// from it is certified (synth/fastblock.h). Only the in-buffer offsets before
// the drum falls silent are visited.
template <class Target>
void bd_into(render_state& r, Target& out, std::int32_t start, std::int32_t length, double ampl) {
  const float a = to_single(ampl);
  const span s = audible(start, length, a);
  if (s.lo == s.hi) {
    return;
  }
  if (const std::int32_t* V = bd_value_table(r, length, a, s.lo, s.hi); V != nullptr) {
    for_each_stretch(s.lo, s.hi,
                     [&](std::int64_t i, std::int64_t n) { mix_values(r, out, start + i, V + i, n); });
    return;
  }
  const double* B = bd_shape_table(r, length, s.lo, s.hi);
  mix_stretches(r, out, start, s.lo, s.hi, [&](std::int64_t i, std::int64_t n, std::int32_t* v) {
    if (B != nullptr) {
      fast::bd_scaled(r, B + i, length, a, i, i + n, v);
    } else {
      fast::bd_values(r, length, a, i, i + n, v);
    }
  });
}

}  // namespace

void gen_bd(render_state& r, std::int32_t start, std::int32_t length, double ampl) {
  bd_into(r, r, start, length, ampl);
}

void exact_bd(render_state& r, exact_buffer& out, std::int32_t start, std::int32_t length, double ampl) {
  bd_into(r, out, start, length, ampl);
}

}  // namespace synth
