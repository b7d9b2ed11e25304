// Drawing many noise values at once, exactly as the same number of calls of
// noise_rand would draw them, in the same order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "synth/noise.h"

namespace synth {

namespace detail {

// The state after j draws is an affine map of the state before them,
// s -> mul[j]*s + add[j] (mod 2^64), for j up to noise_chunk.
inline constexpr std::size_t noise_chunk = 64;
struct noise_maps {
  std::uint64_t mul[noise_chunk + 1];
  std::uint64_t add[noise_chunk + 1];
};
constexpr noise_maps make_noise_maps() {
  noise_maps m{};
  m.mul[0] = 1;
  m.add[0] = 0;
  for (std::size_t j = 1; j <= noise_chunk; ++j) {
    m.mul[j] = m.mul[j - 1] * noise_mul;
    m.add[j] = m.add[j - 1] * noise_mul + noise_add;
  }
  return m;
}
inline constexpr noise_maps ahead = make_noise_maps();

}  // namespace detail

// Stores the next count draws from state in r[0] .. r[count-1]. Each draw of a chunk is
// computed on its own from the chunk's start state, with no chain of
// multiplications from one draw to the next, so the loop vectorises.
[[gnu::always_inline]] inline void noise_block(std::uint64_t& state, std::int32_t* r, std::size_t count) {
  using detail::ahead;
  for (std::size_t c = 0; c < count; c += detail::noise_chunk) {
    const std::size_t n = count - c < detail::noise_chunk ? count - c : detail::noise_chunk;
    const std::uint64_t s = state;
    for (std::size_t j = 0; j < n; ++j) {
      const std::uint64_t state = s * ahead.mul[j + 1] + ahead.add[j + 1];
      r[c + j] = static_cast<std::int32_t>((state >> 16) & 0x7FFFFFFFULL);
    }
    state = s * ahead.mul[n] + ahead.add[n];
  }
}

#if defined(__x86_64__)
// noise_block with AVX2 (synth/noise.cpp), for the block code's AVX2 copy on
// a processor that has it: the same draws, eight at a time. A draw needs
// bits 16..46 of its state m*s + a (mod 2^64) only. With s = s_hi*2^32 +
// s_lo and m = m_hi*2^32 + m_lo, m*s = m_lo*s_lo + 2^32*(m_lo*s_hi +
// m_hi*s_lo) (mod 2^64): the 64-bit product m_lo*s_lo plus a gives bits
// 16..47 of its own, and the cross terms, which start at bit 32, are needed
// only modulo 2^32. So the draw is ((lo >> 16) + (cross << 16)) modulo 2^31,
// lo = m_lo*s_lo + a: one widening 32-bit multiplication (vpmuludq, four
// lanes) and two plain ones (vpmulld, eight lanes) per draw, where the full
// 64-bit product takes three widening ones and a repacking of the lanes.
#define DRUMWAV_HAVE_AVX2_NOISE 1
void noise_block_avx2(std::uint64_t& state, std::int32_t* r, std::size_t count);

// The hi-hats' integer noise of the next count draws, with AVX2, the draws
// kept in registers: K[j] = k (level 1) or level*k, k =
// to_i32_in_range(k_scale*noise_value(r)) for draw r. |k_scale| < 2^31. K
// has room for count rounded up to a multiple of 8 (the values past count
// are left undefined).
void hat_noise_avx2(std::uint64_t& state, double k_scale, double level, double* K, std::size_t count);
#endif

}  // namespace synth
