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

// noise_value without the division, equal to it for every draw (checked on
// all 2^31 of them by the tests). With D = 2^31 - 1, 2^62 = D*(2^31 + 1) + 1
// gives 2r/D = 2^-61*(N + r/D), N = r*(2^31 + 1) an integer below 2^62. r/D
// lies in [0, 1) (1 only at r = D, where both give 2) and is below 2^-9 of
// an ulp of N, so the quotient rounds like N does, except that a tie of N
// rounds up. The sum below is 2^-61*(N + e) exactly before its one rounding:
// r*2^-30 is exact, and r*(2^-61 + 2^-92), rounded, exceeds r*2^-61 by an e
// in (0, 1) below 2^-9 of an ulp of N as well (its leading bit r*2^-92 is
// kept), so it rounds the same way. The division takes most of the time of
// the hi-hats' loop of integer noise, which has no other long operation.
// noise_value_of sets n from x, the draw as a double or a vector of draws as
// doubles (the block code's), whose lanes take the same operations (through
// references: no wide vector passes by value where the baseline code is
// compiled).
template <class Real>
[[gnu::always_inline]] inline void noise_value_of(const Real& x, Real& n) {
  n = (x * 0x1p-30 + x * (0x1p-61 + 0x1p-92)) - 1.0;
}
inline double noise_value_by_products(std::int32_t r) {
  double n = 0;
  noise_value_of(static_cast<double>(r), n);
  return n;
}

// Advances the state by k draws in O(log k) steps, exactly as k calls of
// noise_rand would.
void noise_skip(std::uint64_t& state, std::uint64_t k);

}  // namespace synth
