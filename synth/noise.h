// The shared noise source: a 64-bit linear congruential generator, never
// reseeded, whose draws are taken in the order the voices are rendered. Its
// state belongs to the render (synth/state.h); these functions advance the
// state they are given.
#pragma once

#include <cstdint>

namespace synth {

inline constexpr std::uint64_t noise_mul = 0x5DEECE66DULL;  // 25,214,903,917
inline constexpr std::uint64_t noise_add = 11;

// Advances the state by one step and returns bits 16..46 of the new state,
// an integer from 0 to 2,147,483,647.
inline std::int32_t noise_rand(std::uint64_t& state) {
  state = state * noise_mul + noise_add;
  return static_cast<std::int32_t>((state >> 16) & 0x7FFFFFFFULL);
}

// The noise value made from a draw: a real from -1 to 1.
inline double noise_value(std::int32_t r) { return 2.0 * r / 2147483647.0 - 1.0; }

// Advances the state by k draws in O(log k) steps, exactly as k calls of
// noise_rand would.
void noise_skip(std::uint64_t& state, std::uint64_t k);

}  // namespace synth
