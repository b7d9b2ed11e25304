// The cases the block forms of the noise draws are checked on, natively
// (test_noise.cpp) and as WebAssembly runs them (web/simd_check.cpp): start
// states whose every bit is set somewhere, and counts that end at every
// place inside a vector of four and of eight draws and inside a chunk of 64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "synth/noise.h"

namespace testing_support {

inline constexpr std::uint64_t noise_starts[] = {
    0, 1, 0x0123456789ABCDEFULL, ~0ULL, 0x8000000000000000ULL, 0x00007FFFFFFFFFFFULL};
inline constexpr std::size_t noise_counts[] = {0, 1, 2, 3, 6, 7, 8, 9, 63, 64, 65, 66, 100, 255, 256, 1000};

// count draws and the state after them; r has one value more, -1, which a
// block form must leave as it is.
struct drawn {
  std::vector<std::int32_t> r;
  std::uint64_t state;
  bool operator==(const drawn&) const = default;
};

// What draw(state, r, count), a block form, makes of count draws from start.
template <class Draw>
drawn block_draws(Draw draw, std::uint64_t start, std::size_t count) {
  drawn d{std::vector<std::int32_t>(count + 1, -1), start};
  draw(d.state, d.r.data(), count);
  return d;
}

// The same draws one noise_rand at a time.
inline drawn single_draws(std::uint64_t start, std::size_t count) {
  drawn d{std::vector<std::int32_t>(count + 1, -1), start};
  for (std::size_t i = 0; i < count; ++i) {
    d.r[i] = synth::noise_rand(d.state);
  }
  return d;
}

}  // namespace testing_support
