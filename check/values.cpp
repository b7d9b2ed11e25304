#include "check/values.h"

#include <algorithm>

#include "synth/constants.h"
#include "synth/convert.h"
#include "synth/formulas.h"
#include "synth/noise.h"

namespace check {

namespace {

// The noise source standing `draws` draws after `state`.
class noise_cursor {
 public:
  noise_cursor(std::uint64_t state, std::int64_t draws) : state_(state) {
    synth::noise_skip(state_, static_cast<std::uint64_t>(draws));
  }

  double next() { return synth::noise_value(synth::noise_rand(state_)); }

 private:
  std::uint64_t state_;
};

// One hi-hat phase of `count` samples placed at offset `base` of the voice,
// whose draws begin `first_draw` draws into the voice: adds t + 2*t1 to
// out[base + i - lo] for the phase offsets i whose voice offsets lie in
// [lo, hi). t1 is the previous sample's reduced value, 0 at the phase's start.
template <class Level>
void hat_phase(std::int64_t base, std::int64_t count, std::int64_t first_draw, double k_scale,
               std::uint64_t noise, std::int64_t lo, std::int64_t hi, Level level,
               std::vector<std::int64_t>& out) {
  const std::int64_t from = std::max<std::int64_t>(lo - base, 0);
  const std::int64_t to = std::min(hi - base, count);
  if (from >= to) {
    return;
  }
  const std::int64_t seed = from > 0 ? from - 1 : from;  // the sample before only seeds t1
  noise_cursor n(noise, first_draw + seed);
  std::int16_t t1 = 0;
  for (std::int64_t i = seed; i < to; ++i) {
    const std::int32_t k = synth::to_i32(k_scale * n.next());
    const std::int16_t t = synth::hat_reduce(synth::to_i32(level(static_cast<double>(i), k)));
    if (i >= from) {
      out[static_cast<std::size_t>(base + i - lo)] += t + 2 * t1;
    }
    t1 = t;
  }
}

}  // namespace

std::vector<std::int64_t> voice_values(synth::voice kind, std::int32_t length, float a, std::uint64_t noise,
                                       std::int64_t lo, std::int64_t hi) {
  std::vector<std::int64_t> out(static_cast<std::size_t>(std::max<std::int64_t>(hi - lo, 0)), 0);
  if (lo >= hi) {
    return out;
  }
  const double scale = synth::drum_scale(a);
  const double k_scale = synth::unit_level * a;
  switch (kind) {
    case synth::voice::bd:
      for (std::int64_t i = lo; i < hi; ++i) {
        const auto x = static_cast<double>(i);
        out[static_cast<std::size_t>(i - lo)] = synth::to_i32(synth::bd_unscaled(x, length) * scale);
      }
      break;
    case synth::voice::sd: {
      noise_cursor n(noise, lo);
      for (std::int64_t i = lo; i < hi; ++i) {
        const auto x = static_cast<double>(i);
        out[static_cast<std::size_t>(i - lo)] =
            synth::to_i32(synth::sd_unscaled(x, n.next(), length) * scale);
      }
      break;
    }
    case synth::voice::hhc:
      hat_phase(
          0, length, 0, k_scale, noise, lo, hi,
          [length](double i, std::int32_t k) { return synth::decay(synth::hat_halvings, i, length) * k; },
          out);
      break;
    case synth::voice::hho: {
      // J + 1 body samples from offset 0, then N - J tail samples from offset
      // J, J = floor(9N/10); the tail's draws follow the body's.
      const std::int64_t J = synth::hho_split(length);
      hat_phase(
          0, J + 1, 0, k_scale, noise, lo, hi,
          [length](double i, std::int32_t k) {
            return synth::decay(synth::hho_body_halvings, i, length) * k;
          },
          out);
      const double L = synth::hho_tail_level(length);
      hat_phase(
          J, length - J, J + 1, k_scale, noise, lo, hi,
          [length, L](double i, std::int32_t k) {
            return synth::decay(synth::hat_halvings, i, length) * (L * k);
          },
          out);
      break;
    }
  }
  return out;
}

std::int64_t first_sound(synth::voice kind, std::int32_t length, float a, std::uint64_t noise,
                         std::int64_t lo, std::int64_t hi) {
  // Growing windows: a voice that sounds is found after a few values.
  const std::int64_t end = std::min(hi, lo + sound_scan_limit);
  std::int64_t window = 64;
  for (std::int64_t from = lo; from < end; from += window, window *= 2) {
    const std::int64_t to = std::min(end, from + window);
    const std::vector<std::int64_t> v = voice_values(kind, length, a, noise, from, to);
    for (std::size_t j = 0; j < v.size(); ++j) {
      if (v[j] != 0) {
        return from + static_cast<std::int64_t>(j);
      }
    }
  }
  return -1;
}

}  // namespace check
