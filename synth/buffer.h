// The mix buffer: ten seconds of 16-bit samples into which every voice adds,
// and the count of its leading samples that form the output.
#pragma once

#include <array>
#include <cstdint>

namespace synth {

inline constexpr std::int32_t sample_rate = 44100;  // samples per second
inline constexpr std::int32_t capacity = 441000;    // 10 s at sample_rate

extern std::array<std::int16_t, capacity> os;
// Number of leading samples of os that form the output; set only by "len".
extern std::int32_t steps;

// Zeroes os[0] .. os[steps-1]; samples at or beyond steps keep their values.
void clear_os();

// The mixing rule: adds the low 16 bits of v to os[k] modulo 65536 (two's
// complement wraparound, no clipping). Indices outside the buffer are ignored,
// so a caller may pass any position.
inline void mix(std::int64_t k, std::int32_t v) {
  if (k < 0 || k >= capacity) {
    return;
  }
  const auto sum =
      static_cast<std::uint16_t>(static_cast<std::uint16_t>(os[k]) + static_cast<std::uint16_t>(v));
  os[k] = static_cast<std::int16_t>(sum);
}

// The mixing rule for a run of values: adds v[0 .. count) to os[k .. k+count),
// which must lie inside the buffer. No per-sample check, so it vectorises.
inline void mix_block(std::int64_t k, const std::int32_t* v, std::int64_t count) {
  std::int16_t* out = os.data() + k;
  for (std::int64_t j = 0; j < count; ++j) {
    out[j] = static_cast<std::int16_t>(
        static_cast<std::uint16_t>(static_cast<std::uint16_t>(out[j]) + static_cast<std::uint16_t>(v[j])));
  }
}

// Brings the buffer, the sample count and the noise source back to their
// start state, for callers that render more than one script per process.
void reset();

}  // namespace synth
