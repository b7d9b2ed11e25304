#include <algorithm>
#include <cmath>

#include "synth/constants.h"
#include "synth/fastblock.h"
#include "synth/formulas.h"
#include "synth/voice_span.h"
#include "synth/voices.h"

namespace synth {

namespace {

// The filter into drumwav's buffer or into an exact target.
void filter_mix(render_state& r, render_state& /*out*/, std::int64_t first, const std::int16_t* t,
                std::int64_t count) {
  fast::hat_filter_mix(r, first, t, count);
}
void filter_mix(render_state& r, exact_buffer& out, std::int64_t first, const std::int16_t* t,
                std::int64_t count) {
  fast::hat_filter_mix(r, out, first, t, count);
}

// One phase of a hi-hat: count samples at positions base + i, each made from
// one noise draw, with the reduced values t of the enveloped integer noise m
// from the certified block evaluation (synth/fastblock.h). The filter adds
// t + 2*t1, t1 being the previous sample's reduced value (0 at the phase's
// start). Only in-buffer
// samples and the one before them (which seeds t1) are computed. |m| <=
// decay * level * |k_scale|, so once that is below 3 every later |m| is at
// most 2 and its reduced value m/3 is 0: one more sample adds the last 2*t1,
// after which the phase adds nothing and its remaining draws are skipped.
template <class Target>
void hat_phase(render_state& r, std::uint64_t& noise, Target& out, std::int64_t base, std::int64_t count,
               const fast::hat_envelope& env) {
  const span s = in_buffer(base, count);
  if (s.lo == s.hi) {
    noise_skip(noise, static_cast<std::uint64_t>(count));
    return;
  }
  const double peak = env.level * std::fabs(env.k_scale);
  const std::int64_t silent = first_silent(s, env.halvings, env.length, peak, 3 * silent_below);
  const std::int64_t stop = std::min(s.hi, silent + 1);
  // The sample before the first in-buffer one only seeds t1.
  const std::int64_t first = s.lo > 0 ? s.lo - 1 : s.lo;
  drawing_noise_of(noise, count, first, stop, [&] {
    // t[0]: the reduced value before the stretch (0 at the start); room
    // for the block code's 7 values past the stretch.
    std::int16_t t[stretch + 8];
    t[0] = 0;
    for_each_stretch(first, stop, [&](std::int64_t i, std::int64_t n) {
      fast::hat_reduced(r, noise, env, i, i + n, t + 1);
      const std::int64_t skip = i < s.lo ? 1 : 0;  // the seed sample adds nothing
      filter_mix(r, out, base + i + skip, t + skip, n - skip);
      t[0] = t[n];
    });
  });
}

template <class Target>
void hhc_into(render_state& r, std::uint64_t& noise, Target& out, std::int32_t start, std::int32_t length,
              double ampl) {
  if (length <= 0) {
    return;
  }
  const double k_scale = unit_level * to_single(ampl);
  hat_phase(r, noise, out, start, length, {.halvings = hat_halvings, .length = length, .k_scale = k_scale});
}

template <class Target>
void hho_into(render_state& r, std::uint64_t& noise, Target& out, std::int32_t start, std::int32_t length,
              double ampl) {
  // Its two phases draw J + 1 and N - J values: N + 1 in all.
  if (length <= 0) {
    return;
  }
  const double k_scale = unit_level * to_single(ampl);
  const std::int64_t N = length;
  const std::int64_t J = hho_split(N);
  hat_phase(r, noise, out, start, J + 1,
            {.halvings = hho_body_halvings, .length = length, .k_scale = k_scale});
  hat_phase(
      r, noise, out, start + J, N - J,
      {.halvings = hat_halvings, .length = length, .k_scale = k_scale, .level = hho_tail_level(length)});
}

}  // namespace

void gen_hhc(render_state& r, std::int32_t start, std::int32_t length, double ampl) {
  hhc_into(r, r.noise, r, start, length, ampl);
}

void gen_hho(render_state& r, std::int32_t start, std::int32_t length, double ampl) {
  hho_into(r, r.noise, r, start, length, ampl);
}

void exact_hhc(render_state& r, std::uint64_t& noise, exact_buffer& out, std::int32_t start,
               std::int32_t length, double ampl) {
  hhc_into(r, noise, out, start, length, ampl);
}

void exact_hho(render_state& r, std::uint64_t& noise, exact_buffer& out, std::int32_t start,
               std::int32_t length, double ampl) {
  hho_into(r, noise, out, start, length, ampl);
}

}  // namespace synth
