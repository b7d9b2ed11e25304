// How a renderer walks its voice: which offsets it computes (those inside
// the buffer, up to where the decay makes every sample silent), in stretches
// whose values stay in the first-level cache, with the noise draws of the
// offsets it does not compute skipped so that the noise source ends where
// drawing every value would leave it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "synth/fastblock.h"
#include "synth/noise.h"
#include "synth/state.h"

namespace synth {

// Offsets [lo, hi) of a voice.
struct span {
  std::int64_t lo;
  std::int64_t hi;
};

// The offsets of a voice of count samples placed at base whose positions lie
// inside the buffer; lo == hi when none do.
inline span in_buffer(std::int64_t base, std::int64_t count) {
  const std::int64_t lo = std::clamp<std::int64_t>(-base, 0, std::max<std::int64_t>(count, 0));
  const std::int64_t hi = std::clamp<std::int64_t>(capacity - base, lo, std::max<std::int64_t>(count, 0));
  return {lo, hi};
}

// Silence proofs. A voice's value is truncated toward zero, so a sample whose
// real value is below 1 in magnitude adds 0 and need not be computed (its
// noise is still drawn). The bounds below overestimate every such value:
// |atan(z)| <= |z|, |sin| <= 1, |n| <= 1, and silent_below leaves 1% for the
// rounding of the few operations involved (each off by at most an ulp or two).
inline constexpr double silent_below = 0.99;
// |bd_inner| <= atan(0.2) = 0.19739555984988..., rounded up.
inline constexpr double bd_inner_max = 0.1974;
// |sd_inner| <= atan((1 + 0.4) * 0.05) = atan(0.07) = 0.06988600163464..., rounded up.
inline constexpr double sd_inner_max = 0.0699;

// The first offset e in s.lo .. s.hi from which a voice whose values are at
// most peak times its decay pow(0.5, (halvings*i)/length) in magnitude stays
// below `below`: either s.hi, or an offset where the decay, as the platform
// computes it, times peak is below `below`. The bound then also holds for
// every later offset: the exact powers do not increase with i, and the
// computed ones lie within about an ulp of them (the accuracy of the
// platform's pow), so a later decay is at most the one at e times (1 + a few
// ulps), inside the margin of silent_below. Only the offset found is
// evaluated as a proof, so the search needs no exact monotonicity of the
// computed powers. The search starts from the offset the decay's closed form
// gives, 2^-(halvings*i/length)*peak < below for i > length*log2(peak/below)
// /halvings, and ends there when that offset or a neighbour is the first one
// found silent with the one before it not (two or three evaluations instead
// of the bisection's twenty); the bisection decides otherwise.
inline std::int64_t first_silent(span s, double halvings, std::int32_t length, double peak, double below) {
  const auto silent = [&](std::int64_t i) {
    return fast::decay_above(halvings, static_cast<double>(i), length) * peak < below;
  };
  // e is the answer when it is s.hi or silent, and s.lo or not silent
  // before it.
  const auto first = [&](std::int64_t e) {
    return e >= s.lo && e <= s.hi && (e == s.hi || silent(e)) && (e == s.lo || !silent(e - 1));
  };
  if (s.lo < s.hi && peak > 0 && below > 0 && std::isfinite(peak)) {
    const double guess = std::ceil(std::log2(peak / below) * length / halvings);
    const auto g =
        static_cast<std::int64_t>(std::clamp(guess, static_cast<double>(s.lo), static_cast<double>(s.hi)));
    for (const std::int64_t e : {g, g + 1, g - 1}) {
      if (first(e)) {
        return e;
      }
    }
  }
  std::int64_t lo = s.lo;
  std::int64_t hi = s.hi;
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (silent(mid)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return hi;
}

// Samples per stretch: the values of a stretch stay in the first-level cache.
inline constexpr std::int64_t stretch = 4096;

// Calls f(i, n) for the stretches [i, i + n) of offsets [lo, hi), in order.
template <class F>
void for_each_stretch(std::int64_t lo, std::int64_t hi, F f) {
  for (std::int64_t i = lo; i < hi; i += stretch) {
    f(i, std::min(stretch, hi - i));
  }
}

// The two targets of mix_stretches below.
inline void mix_values(render_state& r, render_state& /*out*/, std::int64_t first, const std::int32_t* v,
                       std::int64_t count) {
  fast::mix_values(r, first, v, count);
}
inline void mix_values(const render_state& r, exact_buffer& out, std::int64_t first, const std::int32_t* v,
                       std::int64_t count) {
  fast::mix_values(r, out, first, v, count);
}

// Mixes the values of offsets [lo, hi) of a voice placed at base into the
// target (the render state's buffer os, or an exact_buffer), a stretch at a
// time, with r's block code (fast::mix_values): make(i, n, v) stores the
// values of offsets [i, i + n) in v[0 .. n).
template <class Target, class Make>
void mix_stretches(render_state& r, Target& out, std::int64_t base, std::int64_t lo, std::int64_t hi,
                   Make make) {
  std::int32_t v[stretch];
  for_each_stretch(lo, hi, [&](std::int64_t i, std::int64_t n) {
    make(i, n, v);
    mix_values(r, out, base + i, v, n);
  });
}

// A voice that draws one noise value for each of its count offsets and
// computes only offsets [from, to): skips the draws of the offsets before
// from, runs compute (which draws those of [from, to)), then skips the rest.
template <class Compute>
void drawing_noise_of(std::uint64_t& noise, std::int64_t count, std::int64_t from, std::int64_t to,
                      Compute compute) {
  noise_skip(noise, static_cast<std::uint64_t>(from));
  compute();
  noise_skip(noise, static_cast<std::uint64_t>(count - to));
}

}  // namespace synth
