#include <cmath>

#include "synth/constants.h"
#include "synth/fastblock.h"
#include "synth/voice_span.h"
#include "synth/voices.h"

namespace synth {

namespace {

// The values come from the certified block evaluation (synth/fastblock.h), a
// stretch at a time. Once the decay makes every sample silent the remaining
// draws are skipped.
template <class Target>
void sd_into(render_state& r, std::uint64_t& noise, Target& out, std::int32_t start, std::int32_t length,
             double ampl) {
  if (length <= 0) {
    return;
  }
  const float a = to_single(ampl);
  const span s = in_buffer(start, length);
  // |value| <= P * (20/pi * max|A| * 0.2) * |scale|.
  const double peak = ((twenty_over_pi * sd_inner_max) * 0.2) * std::fabs(drum_scale(a));
  const std::int64_t end = first_silent(s, sd_halvings, length, peak, silent_below);
  drawing_noise_of(noise, length, s.lo, end, [&] {
    mix_stretches(r, out, start, s.lo, end, [&](std::int64_t i, std::int64_t n, std::int32_t* v) {
      fast::sd_values(r, noise, length, a, i, i + n, v);
    });
  });
}

}  // namespace

void gen_sd(render_state& r, std::int32_t start, std::int32_t length, double ampl) {
  sd_into(r, r.noise, r, start, length, ampl);
}

void exact_sd(render_state& r, std::uint64_t& noise, exact_buffer& out, std::int32_t start,
              std::int32_t length, double ampl) {
  sd_into(r, noise, out, start, length, ampl);
}

}  // namespace synth
