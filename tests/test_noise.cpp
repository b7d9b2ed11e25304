#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "noise_cases.h"
#include "synth/convert.h"
#include "synth/noise_block.h"
#include "synth/voices.h"
#include "test_state.h"

namespace {

std::uint64_t state_after_draws(std::uint64_t k) {
  rs().noise = 0;
  for (std::uint64_t i = 0; i < k; ++i) {
    synth::noise_rand(rs().noise);
  }
  return rs().noise;
}

std::uint64_t state_after_skip(std::uint64_t k) {
  rs().noise = 0;
  synth::noise_skip(rs().noise, k);
  return rs().noise;
}

TEST(Noise, FirstDrawsOfARun) {
  synth::reset(rs());
  const std::vector<std::int32_t> expected = {0, 4232237, 178803790, 758674372, 1565954732};
  std::vector<std::int32_t> got;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    got.push_back(synth::noise_rand(rs().noise));
  }
  EXPECT_EQ(got, expected);
}

TEST(Noise, ValueSpansMinusOneToOne) {
  EXPECT_EQ(synth::noise_value(0), -1.0);
  EXPECT_EQ(synth::noise_value(2147483647), 1.0);
  EXPECT_DOUBLE_EQ(synth::noise_value(1073741824), 4.656612873077393e-10);
}

// The hi-hats' noise value without the division: every draw, since a single
// product by the nearest constant already misses millions of them.
TEST(Noise, ValueByProductsEqualsValueForEveryDraw) {
  std::uint64_t differing = 0;
  for (std::int64_t r = 0; r <= 2147483647; ++r) {
    const auto draw = static_cast<std::int32_t>(r);
    differing += synth::noise_value_by_products(draw) != synth::noise_value(draw) ? 1 : 0;
  }
  EXPECT_EQ(differing, 0U);
}

TEST(NoiseSkip, EqualsSingleDrawsForSmallCounts) {
  for (std::uint64_t k : {0ULL, 1ULL, 2ULL, 3ULL, 7ULL, 64ULL, 1000ULL, 65537ULL, 1000003ULL}) {
    EXPECT_EQ(state_after_skip(k), state_after_draws(k)) << "k = " << k;
  }
}

TEST(NoiseSkip, EqualsSingleDrawsFromAnyState) {
  rs().noise = 0x0123456789ABCDEFULL;
  synth::noise_skip(rs().noise, 12345);
  const std::uint64_t skipped = rs().noise;
  rs().noise = 0x0123456789ABCDEFULL;
  for (int i = 0; i < 12345; ++i) {
    synth::noise_rand(rs().noise);
  }
  EXPECT_EQ(skipped, rs().noise);
}

TEST(NoiseSkip, LargestVoiceCountAndBeyond32Bits) {
  // k draws from state s give a^k * s + C_k, where C_k is the state after k
  // draws from 0. C for 2^31 draws comes from drawing one by one; a^(2^31) from
  // squaring the multiplier 31 times; 2^33 draws are four rounds of that map.
  const std::uint64_t max_len = 2147483647ULL;
  const std::uint64_t c_max = state_after_draws(max_len);
  EXPECT_EQ(state_after_skip(max_len), c_max);

  rs().noise = c_max;
  synth::noise_rand(rs().noise);
  const std::uint64_t c_2_31 = rs().noise;
  std::uint64_t a_2_31 = synth::noise_mul;
  for (int i = 0; i < 31; ++i) {
    a_2_31 *= a_2_31;
  }
  std::uint64_t expected = 0;
  for (int round = 0; round < 4; ++round) {
    expected = a_2_31 * expected + c_2_31;
  }
  EXPECT_EQ(state_after_skip(1ULL << 33), expected);
}

// The block forms draw what single draws give, on the cases of
// noise_cases.h (the AVX2 form only where the processor has AVX2; the
// WebAssembly form is checked on the same cases by web/simd_check.cpp).
TEST(NoiseBlock, EqualsSingleDraws) {
  using testing_support::block_draws;
  for (const std::uint64_t start : testing_support::noise_starts) {
    for (const std::size_t count : testing_support::noise_counts) {
      const testing_support::drawn single = testing_support::single_draws(start, count);
      const auto plain = [](std::uint64_t& s, std::int32_t* r, std::size_t n) {
        synth::noise_block(s, r, n);
      };
      EXPECT_EQ(block_draws(plain, start, count), single) << "count " << count;
#if defined(DRUMWAV_HAVE_AVX2_NOISE)
      if (__builtin_cpu_supports("avx2") != 0) {
        EXPECT_EQ(block_draws(synth::noise_block_avx2, start, count), single) << "count " << count;
      }
#endif
    }
  }
}

}  // namespace
