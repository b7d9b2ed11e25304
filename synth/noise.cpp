#include "synth/noise.h"

#include "synth/convert.h"
#include "synth/noise_block.h"

#if defined(DRUMWAV_HAVE_AVX2_NOISE)
#include <immintrin.h>

#include <algorithm>
#include <cstring>
#endif

namespace synth {

void noise_skip(std::uint64_t& state, std::uint64_t k) {
  // One draw is the affine map s -> mul*s + add (mod 2^64). Composing the map
  // with itself by repeated squaring gives the map of k draws.
  std::uint64_t mul = 1;
  std::uint64_t add = 0;
  std::uint64_t step_mul = noise_mul;
  std::uint64_t step_add = noise_add;
  while (k != 0) {
    if ((k & 1U) != 0) {
      mul *= step_mul;
      add = add * step_mul + step_add;
    }
    step_add = step_add * step_mul + step_add;
    step_mul *= step_mul;
    k >>= 1U;
  }
  state = state * mul + add;
}

#if defined(DRUMWAV_HAVE_AVX2_NOISE)

namespace {

// The maps of draws j = 0 .. noise_chunk-1 of a chunk (detail::ahead's
// mul[j + 1] and add[j + 1]) in the lanes noise_block_avx2 reads: the 32-bit
// halves of the multipliers in draw order, the addends of the even and of the
// odd draws of each group of eight apart (the widening multiplication pairs
// the even 32-bit lanes, and then the odd ones shifted down).
struct avx2_maps {
  alignas(32) std::uint32_t mul_lo[detail::noise_chunk];
  alignas(32) std::uint32_t mul_lo_odd[detail::noise_chunk];  // mul_lo of the odd draws in the even lanes
  alignas(32) std::uint32_t mul_hi[detail::noise_chunk];
  alignas(32) std::uint64_t add_even[detail::noise_chunk / 2];
  alignas(32) std::uint64_t add_odd[detail::noise_chunk / 2];
};
constexpr avx2_maps make_avx2_maps() {
  avx2_maps m{};
  for (std::size_t j = 0; j < detail::noise_chunk; ++j) {
    m.mul_lo[j] = static_cast<std::uint32_t>(detail::ahead.mul[j + 1]);
    if (j % 2 == 1) {
      m.mul_lo_odd[j - 1] = m.mul_lo[j];
    }
    m.mul_hi[j] = static_cast<std::uint32_t>(detail::ahead.mul[j + 1] >> 32);
    (j % 2 == 0 ? m.add_even : m.add_odd)[j / 2] = detail::ahead.add[j + 1];
  }
  return m;
}
constexpr avx2_maps maps = make_avx2_maps();

constexpr std::size_t lanes = 8;

// Draws g .. g+7 of a chunk whose start state has the 32-bit halves s_lo and
// s_hi (in every lane); low31 holds 0x7FFFFFFF in every lane.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i draws_of(std::size_t g, __m256i s_lo, __m256i s_hi,
                                                                    __m256i low31) {
  const __m256i m_lo = _mm256_load_si256(reinterpret_cast<const __m256i*>(maps.mul_lo + g));
  const __m256i m_lo_odd = _mm256_load_si256(reinterpret_cast<const __m256i*>(maps.mul_lo_odd + g));
  const __m256i m_hi = _mm256_load_si256(reinterpret_cast<const __m256i*>(maps.mul_hi + g));
  const __m256i a_even = _mm256_load_si256(reinterpret_cast<const __m256i*>(maps.add_even + g / 2));
  const __m256i a_odd = _mm256_load_si256(reinterpret_cast<const __m256i*>(maps.add_odd + g / 2));
  // lo of the even draws in the 64-bit lanes, of the odd ones likewise.
  const __m256i lo_even = _mm256_add_epi64(_mm256_mul_epu32(m_lo, s_lo), a_even);
  const __m256i lo_odd = _mm256_add_epi64(_mm256_mul_epu32(m_lo_odd, s_lo), a_odd);
  const __m256i cross = _mm256_add_epi32(_mm256_mullo_epi32(m_lo, s_hi), _mm256_mullo_epi32(m_hi, s_lo));
  // Bits 16..47 of each lo in its draw's 32-bit lane.
  const __m256i bits =
      _mm256_blend_epi32(_mm256_srli_epi64(lo_even, 16), _mm256_slli_epi64(lo_odd, 16), 0xAA);
  return _mm256_and_si256(_mm256_add_epi32(bits, _mm256_slli_epi32(cross, 16)), low31);
}

// Calls group(g, left, draws) for the groups of eight draws of the next
// count draws, g the group's first index and left the draws of its chunk
// from there on (fewer than eight only in the last group), and advances the
// state by count.
template <class Group>
[[gnu::target("avx2"), gnu::always_inline]] inline void for_each_group(std::uint64_t& state,
                                                                       std::size_t count, Group group) {
  const __m256i low31 = _mm256_set1_epi32(0x7FFFFFFF);
  for (std::size_t c = 0; c < count; c += detail::noise_chunk) {
    const std::size_t n = std::min(count - c, detail::noise_chunk);
    const std::uint64_t s = state;
    const __m256i s_lo = _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(s)));
    const __m256i s_hi = _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(s >> 32)));
    if (n == detail::noise_chunk) {
      // A whole chunk: every group whole.
      for (std::size_t g = 0; g < detail::noise_chunk; g += lanes) {
        group(c + g, lanes, draws_of(g, s_lo, s_hi, low31));
      }
    } else {
      for (std::size_t g = 0; g < n; g += lanes) {
        group(c + g, n - g, draws_of(g, s_lo, s_hi, low31));
      }
    }
    state = s * detail::ahead.mul[n] + detail::ahead.add[n];
  }
}

// The hi-hats' integer noise of eight draws into K[0 .. 8): noise_value as
// noise_value_by_products computes it (the same operations), times k_scale,
// truncated; times the level unless it is 1.
template <bool scaled>
[[gnu::target("avx2"), gnu::always_inline]] inline void hat_noise_of(__m256i draws, __m256d k_scale,
                                                                     __m256d level, double* K) {
  const __m256d x[2] = {_mm256_cvtepi32_pd(_mm256_castsi256_si128(draws)),
                        _mm256_cvtepi32_pd(_mm256_extracti128_si256(draws, 1))};
  for (std::size_t h = 0; h < 2; ++h) {
    __m256d n;
    noise_value_of(x[h], n);
    __m256d k = to_i32_in_range_as_doubles(_mm256_mul_pd(k_scale, n));
    if constexpr (scaled) {
      k = _mm256_mul_pd(level, k);
    }
    _mm256_storeu_pd(K + 4 * h, k);
  }
}

template <bool scaled>
[[gnu::target("avx2")]] void hat_noise_avx2_with(std::uint64_t& state, double k_scale, double level,
                                                 double* K, std::size_t count) {
  const __m256d k_scale4 = _mm256_set1_pd(k_scale);
  const __m256d level4 = _mm256_set1_pd(level);
  for_each_group(
      state, count, [&](std::size_t g, std::size_t /*left*/, __m256i draws) __attribute__((target("avx2"))) {
        hat_noise_of<scaled>(draws, k_scale4, level4, K + g);
      });
}

}  // namespace

[[gnu::target("avx2")]] void hat_noise_avx2(std::uint64_t& state, double k_scale, double level, double* K,
                                            std::size_t count) {
  if (level == 1) {
    hat_noise_avx2_with<false>(state, k_scale, level, K, count);
  } else {
    hat_noise_avx2_with<true>(state, k_scale, level, K, count);
  }
}

[[gnu::target("avx2")]] void noise_block_avx2(std::uint64_t& state, std::int32_t* r, std::size_t count) {
  for_each_group(
      state, count, [&](std::size_t g, std::size_t left, __m256i draws) __attribute__((target("avx2"))) {
        if (left >= lanes) {
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + g), draws);
        } else {
          alignas(32) std::int32_t last[lanes];
          _mm256_store_si256(reinterpret_cast<__m256i*>(last), draws);
          std::memcpy(r + g, last, left * sizeof(std::int32_t));
        }
      });
}

#endif

}  // namespace synth
