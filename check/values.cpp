#include "check/values.h"

#include <algorithm>

#include "synth/constants.h"
#include "synth/fastblock.h"
#include "synth/formulas.h"
#include "synth/noise.h"
#include "synth/state.h"

namespace check {

namespace {

// One hi-hat phase of `count` samples placed at offset `base` of the voice,
// with envelope env, whose draws begin `first_draw` draws into the voice:
// adds t + 2*t1 to out[base + i - lo] for the phase offsets i whose voice
// offsets lie in [lo, hi). t and t1 are the renderer's own reduced values at
// i and i - 1 (t1 is 0 at the phase's start).
void hat_phase(synth::render_state& r, std::int64_t base, std::int64_t count, std::int64_t first_draw,
               const synth::fast::hat_envelope& env, std::uint64_t noise, std::int64_t lo, std::int64_t hi,
               std::vector<std::int64_t>& out) {
  const std::int64_t from = std::max<std::int64_t>(lo - base, 0);
  const std::int64_t to = std::min(hi - base, count);
  if (from >= to) {
    return;
  }
  const std::int64_t seed = from > 0 ? from - 1 : from;  // the sample before only seeds t1
  // Room for the 7 values the block code may write past the phase.
  std::vector<std::int16_t> reduced(static_cast<std::size_t>(to - seed + 7));
  synth::noise_skip(noise, static_cast<std::uint64_t>(first_draw + seed));
  synth::fast::hat_reduced(r, noise, env, seed, to, reduced.data());
  std::int16_t t1 = from > seed ? reduced[0] : std::int16_t{0};
  for (std::int64_t i = from; i < to; ++i) {
    const std::int16_t t = reduced[static_cast<std::size_t>(i - seed)];
    out[static_cast<std::size_t>(base + i - lo)] += t + 2 * t1;
    t1 = t;
  }
}

}  // namespace

std::vector<std::int64_t> voice_values(synth::render_state& r, synth::voice v, std::int32_t length, float a,
                                       std::uint64_t noise, std::int64_t lo, std::int64_t hi) {
  std::vector<std::int64_t> out(static_cast<std::size_t>(std::max<std::int64_t>(hi - lo, 0)), 0);
  if (lo >= hi) {
    return out;
  }
  const double k_scale = synth::unit_level * a;
  const auto drum = [&](auto values) {
    std::vector<std::int32_t> v(out.size());
    values(v.data());
    std::copy(v.begin(), v.end(), out.begin());
  };
  switch (v) {
    case synth::voice::bd:
      drum([&](std::int32_t* v) { synth::fast::bd_values(r, length, a, lo, hi, v); });
      break;
    case synth::voice::sd:
      drum([&](std::int32_t* v) {
        std::uint64_t n = noise;
        synth::noise_skip(n, static_cast<std::uint64_t>(lo));
        synth::fast::sd_values(r, n, length, a, lo, hi, v);
      });
      break;
    case synth::voice::hhc:
      hat_phase(r, 0, length, 0, {.halvings = synth::hat_halvings, .length = length, .k_scale = k_scale},
                noise, lo, hi, out);
      break;
    case synth::voice::hho: {
      // J + 1 body samples from offset 0, then N - J tail samples from offset
      // J; the tail's draws follow the body's.
      const std::int64_t J = synth::hho_split(length);
      hat_phase(r, 0, J + 1, 0, {.halvings = synth::hho_body_halvings, .length = length, .k_scale = k_scale},
                noise, lo, hi, out);
      hat_phase(r, J, length - J, J + 1,
                {.halvings = synth::hat_halvings,
                 .length = length,
                 .k_scale = k_scale,
                 .level = synth::hho_tail_level(length)},
                noise, lo, hi, out);
      break;
    }
  }
  return out;
}

std::int64_t first_sound(synth::render_state& r, synth::voice v, std::int32_t length, float a,
                         std::uint64_t noise, std::int64_t lo, std::int64_t hi) {
  // Growing windows: a voice that sounds is found after a few values.
  const std::int64_t end = std::min(hi, lo + sound_scan_limit);
  std::int64_t window = 64;
  for (std::int64_t from = lo; from < end; from += window, window *= 2) {
    const std::int64_t to = std::min(end, from + window);
    const std::vector<std::int64_t> values = voice_values(r, v, length, a, noise, from, to);
    for (std::size_t j = 0; j < values.size(); ++j) {
      if (values[j] != 0) {
        return from + static_cast<std::int64_t>(j);
      }
    }
  }
  return -1;
}

}  // namespace check
