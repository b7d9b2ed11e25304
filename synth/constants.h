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

}  // namespace synth
