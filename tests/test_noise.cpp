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

#if defined(DRUMWAV_HAVE_AVX2_NOISE)
[[gnu::target("avx2")]] std::vector<double> as_doubles_avx2(const std::vector<double>& x) {
  std::vector<double> out(x.size());
  for (std::size_t i = 0; i < x.size(); i += 4) {
    _mm256_storeu_pd(out.data() + i, synth::to_i32_in_range_as_doubles(_mm256_loadu_pd(x.data() + i)));
  }
  return out;
}

// The vector truncation gives the integers of the scalar helper at the edges
// of its range, of whole numbers and of the halves between.
TEST(Convert, VectorTruncationEqualsTheScalarHelper) {
  if (__builtin_cpu_supports("avx2") == 0) {
    GTEST_SKIP() << "no AVX2";
  }
  std::vector<double> x;
  for (const double v : {0.0, 0x1p-1074, 0.5, 1 - 0x1p-53, 1.0, 1 + 0x1p-52, 1.5, 2.5, 3 - 0x1p-51, 12345.999,
                         0x1p30, 0x1p30 + 0.5, 0x1p31 - 1, 0x1p31 - 0.5, 0x1p31 - 0x1p-22, 0x1p52 / 0x1p22}) {
    x.push_back(v);
    x.push_back(-v);
  }
  const std::vector<double> got = as_doubles_avx2(x);
  for (std::size_t i = 0; i < x.size(); ++i) {
    EXPECT_EQ(got[i], static_cast<double>(synth::to_i32_in_range(x[i]))) << x[i];
  }
}

// The hi-hats' integer noise from the AVX2 form equals the plain formula on
// the same draws, with and without a level, for scales up to the block
// code's limit, and leaves the state where the draws do.
TEST(NoiseBlock, HatNoiseEqualsThePlainFormula) {
  if (__builtin_cpu_supports("avx2") == 0) {
    GTEST_SKIP() << "no AVX2";
  }
  const std::vector<double> scales = {32000.0 * 0.3F, -32000.0 * 0.77F, 32000.0 * 1.5F, 0x1p30 - 1, 0.0};
  const std::vector<double> levels = {1.0, 0.2333, -1.5};
  for (const std::size_t count : {1U, 7U, 8U, 9U, 64U, 65U, 255U, 256U}) {
    for (const double k_scale : scales) {
      for (const double level : levels) {
        std::uint64_t s = 0x0123456789ABCDEFULL + count;
        std::vector<double> expected(count);
        for (double& K : expected) {
          const std::int32_t k = synth::to_i32(k_scale * synth::noise_value(synth::noise_rand(s)));
          K = level == 1 ? k : level * k;
        }
        std::uint64_t w = 0x0123456789ABCDEFULL + count;
        std::vector<double> got((count + 7) / 8 * 8);
        synth::hat_noise_avx2(w, k_scale, level, got.data(), count);
        EXPECT_EQ(w, s);
        got.resize(count);
        EXPECT_EQ(got, expected) << "count " << count << ", scale " << k_scale << ", level " << level;
      }
    }
  }
}
#endif

}  // namespace
