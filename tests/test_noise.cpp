#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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

// The block forms draw what single draws give, for counts that end inside a
// group of eight and inside a chunk, from states whose every bit is set
// somewhere (the AVX2 form only where the processor has AVX2).
TEST(NoiseBlock, EqualsSingleDraws) {
  const std::vector<std::uint64_t> starts = {
      0, 1, 0x0123456789ABCDEFULL, ~0ULL, 0x8000000000000000ULL, 0x00007FFFFFFFFFFFULL};
  const std::vector<std::size_t> counts = {0, 1, 7, 8, 9, 63, 64, 65, 100, 255, 256, 1000};
  for (const std::uint64_t start : starts) {
    for (const std::size_t count : counts) {
      std::vector<std::int32_t> single(count);
      std::uint64_t s = start;
      for (std::int32_t& d : single) {
        d = synth::noise_rand(s);
      }
      std::vector<std::int32_t> block(count + 1, -1);
      std::uint64_t b = start;
      synth::noise_block(b, block.data(), count);
      EXPECT_EQ(b, s);
      EXPECT_EQ(std::vector<std::int32_t>(block.begin(), block.end() - 1), single) << "count " << count;
#if defined(DRUMWAV_HAVE_AVX2_NOISE)
      if (__builtin_cpu_supports("avx2") != 0) {
        std::vector<std::int32_t> wide(count + 1, -1);
        std::uint64_t w = start;
        synth::noise_block_avx2(w, wide.data(), count);
        EXPECT_EQ(w, s);
        EXPECT_EQ(wide.back(), -1) << "wrote past the count";
        EXPECT_EQ(std::vector<std::int32_t>(wide.begin(), wide.end() - 1), single) << "count " << count;
      }
#endif
    }
  }
}

}  // namespace
