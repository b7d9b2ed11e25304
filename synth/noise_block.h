// Drawing many noise values at once, exactly as the same number of calls of
// noise_rand would draw them, in the same order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "synth/noise.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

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

// The vector forms of a draw (WebAssembly's below, AVX2's in
// synth/noise.cpp) need bits 16..46 of its state m*s + a (mod 2^64) only.
// With s = s_hi*2^32 + s_lo and m = m_hi*2^32 + m_lo, m*s = m_lo*s_lo +
// 2^32*(m_lo*s_hi + m_hi*s_lo) (mod 2^64): the 64-bit product m_lo*s_lo
// plus a gives bits 16..47 of its own, and the cross terms, which start at
// bit 32, are needed only modulo 2^32. So the draw is ((lo >> 16) + (cross
// << 16)) modulo 2^31, lo = m_lo*s_lo + a: one widening 32-bit
// multiplication and two plain ones per draw, where the full 64-bit product
// takes three widening ones and a repacking of the lanes.

#if defined(__wasm_simd128__)
// Draws j .. j+3 of a chunk whose start state has the 32-bit halves s_lo and
// s_hi (in every lane), j + 4 <= noise_chunk. The maps' 32-bit halves are
// sorted out of ahead's 64-bit lanes by two shuffles rather than kept in
// tables of their own (the page's size counts every byte of data).
[[gnu::always_inline]] inline v128_t wasm_draws(std::size_t j, v128_t s_lo, v128_t s_hi) {
  // The compiler makes a widening multiplication by a splat a full 64-bit
  // one of a splat of 64-bit lanes (hoisted out of the loop), which the
  // browser runs as three widening ones: an empty statement in each group,
  // which it can neither see through nor move, keeps the widening one.
  __asm__ volatile("" : "+r"(s_lo));
  const v128_t m01 = wasm_v128_load(ahead.mul + j + 1);
  const v128_t m23 = wasm_v128_load(ahead.mul + j + 3);
  const v128_t m_lo = wasm_i32x4_shuffle(m01, m23, 0, 2, 4, 6);
  const v128_t m_hi = wasm_i32x4_shuffle(m01, m23, 1, 3, 5, 7);
  const v128_t lo01 =
      wasm_i64x2_add(wasm_u64x2_extmul_low_u32x4(m_lo, s_lo), wasm_v128_load(ahead.add + j + 1));
  const v128_t lo23 =
      wasm_i64x2_add(wasm_u64x2_extmul_high_u32x4(m_lo, s_lo), wasm_v128_load(ahead.add + j + 3));
  const v128_t cross = wasm_i32x4_add(wasm_i32x4_mul(m_lo, s_hi), wasm_i32x4_mul(m_hi, s_lo));
  // Bits 16..47 of each lo in its draw's 32-bit lane.
  const v128_t bits = wasm_i32x4_shuffle(wasm_u64x2_shr(lo01, 16), wasm_u64x2_shr(lo23, 16), 0, 2, 4, 6);
  return wasm_v128_and(wasm_i32x4_add(bits, wasm_i32x4_shl(cross, 16)), wasm_i32x4_splat(0x7FFFFFFF));
}

// The n draws of a chunk from its start state s into r[0] .. r[n-1], four at
// a time: the compiler's own vectors of the 64-bit multiplication hold two
// draws each and take several instructions for each product.
[[gnu::always_inline]] inline void wasm_chunk(std::uint64_t s, std::int32_t* r, std::size_t n) {
  const v128_t s_lo = wasm_i32x4_splat(static_cast<std::int32_t>(static_cast<std::uint32_t>(s)));
  const v128_t s_hi = wasm_i32x4_splat(static_cast<std::int32_t>(static_cast<std::uint32_t>(s >> 32)));
  std::size_t j = 0;
  for (; j + 4 <= n; j += 4) {
    wasm_v128_store(r + j, wasm_draws(j, s_lo, s_hi));
  }
  if (j < n) {
    v128_t d = wasm_draws(j, s_lo, s_hi);
    if (n - j >= 2) {
      wasm_v128_store64_lane(r + j, d, 0);
      d = wasm_i64x2_shuffle(d, d, 1, 1);
      j += 2;
    }
    if (j < n) {
      wasm_v128_store32_lane(r + j, d, 0);
    }
  }
}
#endif

}  // namespace detail

// Stores the next count draws from state in r[0] .. r[count-1]. Each draw of a chunk is
// computed on its own from the chunk's start state, with no chain of
// multiplications from one draw to the next, so the loop vectorises.
[[gnu::always_inline]] inline void noise_block(std::uint64_t& state, std::int32_t* r, std::size_t count) {
  using detail::ahead;
  for (std::size_t c = 0; c < count; c += detail::noise_chunk) {
    const std::size_t n = count - c < detail::noise_chunk ? count - c : detail::noise_chunk;
    const std::uint64_t s = state;
#if defined(__wasm_simd128__)
    detail::wasm_chunk(s, r + c, n);
#else
    for (std::size_t j = 0; j < n; ++j) {
      const std::uint64_t state = s * ahead.mul[j + 1] + ahead.add[j + 1];
      r[c + j] = static_cast<std::int32_t>((state >> 16) & 0x7FFFFFFFULL);
    }
#endif
    state = s * ahead.mul[n] + ahead.add[n];
  }
}

#if defined(__x86_64__)
// noise_block with AVX2 (synth/noise.cpp), for the block code's AVX2 copy on
// a processor that has it: the same draws, eight at a time, by the vector
// form above: vpmuludq (four lanes) for the widening multiplication, vpmulld
// (eight lanes) for the plain ones.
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
