// The cases the block forms of the noise draws are checked on, natively
// (test_noise.cpp) and as WebAssembly runs them (web/simd_check.cpp): start
// states whose every bit is set somewhere, and counts that end at every
// place inside a vector of four and of eight draws and inside a chunk of 64.
#pragma once

#include <cstddef>
#include <cstdint>

namespace testing_support {

inline constexpr std::uint64_t noise_starts[] = {
    0, 1, 0x0123456789ABCDEFULL, ~0ULL, 0x8000000000000000ULL, 0x00007FFFFFFFFFFFULL};
inline constexpr std::size_t noise_counts[] = {0, 1, 2, 3, 6, 7, 8, 9, 63, 64, 65, 66, 100, 255, 256, 1000};

}  // namespace testing_support
