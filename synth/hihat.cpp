#include <algorithm>
#include <cmath>

#include "synth/constants.h"
#include "synth/fastblock.h"
#include "synth/formulas.h"
#include "synth/voices.h"

namespace synth {

namespace {

// One phase of a hi-hat: count samples at positions base + i, each made from
// one noise draw, with the enveloped integer noise m from the certified block
// evaluation (synth/fastblock.h). The filter adds t + 2*t1, t1 being the
// previous sample's reduced value (0 at the phase's start). Only in-buffer
// samples and the one before them (which seeds t1) are computed. |k| <=
// |k_scale|, so once decay * gain * |k_scale| is below 3 every later |m| is
// at most 2 and its reduced value m/3 is 0: one more sample adds the last
// 2*t1, after which the phase adds nothing and its remaining draws are
// skipped. gain is the level the decay multiplies (L for the open hat's tail,
// else 1).
void hat_phase(std::int64_t base, std::int64_t count, const fast::hat_envelope& env, double gain) {
  const span s = in_buffer(base, count);
  if (s.lo == s.hi) {
    noise_skip(static_cast<std::uint64_t>(count));
    return;
  }
  const double bound = gain * std::fabs(env.k_scale);
  const std::int64_t silent = first_silent(s.lo, s.hi, [&](std::int64_t i) {
    return fast::decay_above(env.c, static_cast<double>(i), env.length) * bound < 3 * silent_below;
  });
  const std::int64_t stop = std::min(s.hi, silent + 1);
  // The sample before the first in-buffer one only seeds t1.
  const std::int64_t first = s.lo > 0 ? s.lo - 1 : s.lo;
  noise_skip(static_cast<std::uint64_t>(first));
  constexpr std::int64_t stretch = 4096;
  std::int32_t m[stretch + 1];  // m[0]: the level before the stretch (0 at the start)
  m[0] = 0;
  for (std::int64_t i = first; i < stop; i += stretch) {
    const std::int64_t n = std::min(stretch, stop - i);
    fast::hat_levels(env, i, i + n, m + 1);
    const std::int64_t skip = i < s.lo ? 1 : 0;  // the seed sample adds nothing
    fast::hat_filter_mix(base + i + skip, m + skip, n - skip);
    m[0] = m[n];
  }
  noise_skip(static_cast<std::uint64_t>(count - stop));
}

}  // namespace

void gen_hhc(std::int32_t start, std::int32_t length, double ampl) {
  if (length <= 0) {
    return;
  }
  const double k_scale = full_scale * to_single(ampl);
  hat_phase(start, length, {24, length, hat_decay, false, 1, k_scale}, 1);  // 24 halvings
}

void gen_hho(std::int32_t start, std::int32_t length, double ampl) {
  if (length <= 0) {
    return;
  }
  const double k_scale = full_scale * to_single(ampl);
  // The body runs while i < 0.9*N and the tail, placed at trunc(0.9*N), while
  // i < (1 - 0.9)*N. In exact integers: J = floor(9N/10), J + 1 body samples
  // and N - J tail samples.
  const std::int64_t N = length;
  const std::int64_t J = 9 * N / 10;
  hat_phase(start, J + 1, {2.4, length, hho_body_decay, false, 1, k_scale}, 1);  // 2.4 halvings
  const double L = hho_tail_level(length);
  hat_phase(start + J, N - J, {24, length, hat_decay, true, L, k_scale}, L);  // 24 per length
}

}  // namespace synth
