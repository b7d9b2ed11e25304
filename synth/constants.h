// Synthesis constants shared by the voices, each the double written in the
// formulas (computed in double arithmetic from the double nearest to pi).
#pragma once

#include <algorithm>
#include <cstdint>

#include "synth/buffer.h"

namespace synth {

inline constexpr double hundred_pi = 314.1592653589793;      // 100*pi: 50 Hz
inline constexpr double two_forty_pi = 753.9822368615503;    // 240*pi: 120 Hz
inline constexpr double ten_over_pi = 3.183098861837907;     // 10/pi
inline constexpr double twenty_over_pi = 6.366197723675814;  // 20/pi
inline constexpr double two_over_pi = 0.6366197723675814;    // 2/pi
inline constexpr double full_scale = 32000.0;                // level of amplitude 1
inline constexpr double rate = 44100.0;                      // samples per second

// The scale of both drums' output, 32000 * a * 10/pi, in the order the
// formula multiplies.
inline double drum_scale(float a) { return ((full_scale * a) * two_over_pi) * 5; }

// Offsets [lo, hi) of a voice of count samples placed at base whose positions
// lie inside the buffer; lo == hi when none do.
struct span {
  std::int64_t lo;
  std::int64_t hi;
};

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

// The first offset e in [lo, hi] from which the voice is silent: either hi,
// or an offset where silent_at(e) holds. silent_at(i) must bound the sample
// at i by its decay P(i) times a constant, with P a power of one half whose
// exponent never decreases with i; then it also holds for every later offset:
// the exact powers do not increase, and the computed ones lie within about an
// ulp of them (the accuracy of the platform's pow), so a later P is at most
// P(e) times (1 + a few ulps), inside the margin of silent_below. Only
// silent_at(e) itself is relied on, so the search needs no exact monotonicity
// of the computed powers.
template <class Silent>
std::int64_t first_silent(std::int64_t lo, std::int64_t hi, Silent silent_at) {
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (silent_at(mid)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return hi;
}

}  // namespace synth
