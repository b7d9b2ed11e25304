// Drawing many noise values at once, exactly as the same number of calls of
// noise_rand would draw them, in the same order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "synth/noise.h"

namespace synth {

namespace detail {

// Four draws as one affine map of the state: s -> mul4*s + add4 (mod 2^64).
inline constexpr std::uint64_t noise_mul4 = noise_mul * noise_mul * noise_mul * noise_mul;
inline constexpr std::uint64_t noise_add4 =
    noise_add * (noise_mul * noise_mul * noise_mul + noise_mul * noise_mul + noise_mul + 1);

inline std::int32_t noise_bits(std::uint64_t state) {
  return static_cast<std::int32_t>((state >> 16) & 0x7FFFFFFFULL);
}

}  // namespace detail

// Stores the next count draws in r[0] .. r[count-1]. Four interleaved
// sequences, each stepping four draws at a time, break the dependence of each
// draw on the one before, so the draws run in parallel.
inline void noise_block(std::int32_t* r, std::size_t count) {
  std::uint64_t s = noise_state;
  std::size_t j = 0;
  if (count >= 8) {
    // a, b, c, d: the states after draws j+1 .. j+4.
    std::uint64_t a = s * noise_mul + noise_add;
    std::uint64_t b = a * noise_mul + noise_add;
    std::uint64_t c = b * noise_mul + noise_add;
    std::uint64_t d = c * noise_mul + noise_add;
    for (; j + 4 <= count; j += 4) {
      r[j] = detail::noise_bits(a);
      r[j + 1] = detail::noise_bits(b);
      r[j + 2] = detail::noise_bits(c);
      r[j + 3] = detail::noise_bits(d);
      s = d;
      a = a * detail::noise_mul4 + detail::noise_add4;
      b = b * detail::noise_mul4 + detail::noise_add4;
      c = c * detail::noise_mul4 + detail::noise_add4;
      d = d * detail::noise_mul4 + detail::noise_add4;
    }
  }
  for (; j < count; ++j) {
    s = s * noise_mul + noise_add;
    r[j] = detail::noise_bits(s);
  }
  noise_state = s;
}

}  // namespace synth
