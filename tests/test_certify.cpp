// Certified truncation: the interval test itself, and the chain bounds of
// synth/certify.h checked against the straightforward evaluation of each
// voice's chain over random offsets, lengths, noise values and amplitudes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "splitmix.h"
#include "synth/certify.h"
#include "synth/fastchain.h"
#include "synth/formulas.h"
#include "synth/noise.h"
#include "synth/state.h"

namespace {

namespace ct = synth::certify;
namespace fm = synth::fastmath;
namespace chain = synth::chain;

TEST(Certify, TruncateDecidesOnlyWhenTheIntervalHoldsOneInteger) {
  // Its domain: |y| + e below plain_limit, 2^30.
  constexpr double edge = ct::plain_limit - 1;
  struct row {
    double y, e;
    bool certain;
    std::int32_t v;  // when certain
  };
  const std::vector<row> rows = {
      {0.5, 0.1, true, 0},
      {-0.5, 0.1, true, 0},
      {0.0, 0.9, true, 0},  // straddles zero inside (-1, 1): truncation toward zero gives 0
      {0.0, 1.0, false, 0},
      {3.0, 0.0, true, 3},  // an exact integer with no error is certain
      {3.0, 1e-12, false, 0},
      {-3.0, 1e-12, false, 0},
      {-2.5, 0.4, true, -2},
      {2.9999999, 1e-9, true, 2},
      {2.9999999, 1e-6, false, 0},
      {edge + 0.5, 0.25, true, static_cast<std::int32_t>(edge)},  // the domain's largest integers
      {-(edge + 0.5), 0.25, true, -static_cast<std::int32_t>(edge)},
      {edge, 0.25, false, 0},
  };
  for (const row& r : rows) {
    std::int32_t v = 12345;
    EXPECT_EQ(ct::truncate(r.y, r.e, v) == 0, r.certain) << "y = " << r.y << ", e = " << r.e;
    if (r.certain) {
      EXPECT_EQ(v, r.v) << "y = " << r.y;
    }
  }
}

using testing_support::splitmix;

// Over random samples of one chain: the largest |fast - reference| as a
// fraction of the width the analysis claims before its margin, and how often
// the certified truncation decided (it must then agree with the reference).
struct tally {
  double worst = 0;
  std::uint64_t decided = 0;
  std::uint64_t wrong = 0;
  std::uint64_t total = 0;
  void add(double fast, double exact, double width) {
    const double diff = std::fabs(fast - exact);
    const double ratio =
        width == 0 ? (diff == 0 ? 0 : std::numeric_limits<double>::infinity()) : diff / (width / ct::margin);
    worst = std::max(worst, ratio);
    std::int32_t v = 0;
    if (ct::truncate(fast, width, v) == 0) {
      ++decided;
      wrong += v != synth::to_i32(exact) ? 1 : 0;
    }
    ++total;
  }
  void report(const char* what) const {
    std::printf("%-9s %llu samples: max |fast - ref| = %.3g of the bound, %llu undecided\n", what,
                static_cast<unsigned long long>(total), worst,
                static_cast<unsigned long long>(total - decided));
  }
};

constexpr int samples = 1000000;

// The envelope as the block code forms it: the value at the block's first
// offset times the step from there, j < 256 samples on.
double envelope(double c, double i, double len, splitmix& g) {
  const double j = std::min<double>(i, static_cast<double>(g.next() % 256));
  return fm::exp2_neg((c * (i - j)) / len) * fm::exp2_neg((c * j) / len);
}

// The snare's value at offset i for draw r as the block code forms it, the
// offset j < 256 samples into its block.
double snare_fast(double i, std::int32_t len, std::int32_t r, double scale, splitmix& g) {
  const double j = std::min<double>(i, static_cast<double>(g.next() % 256));
  const double base = i - j;
  const double P0 = fm::exp2_neg((18 * base) / len);
  const double step = fm::exp2_neg((18 * j) / len);
  const double f = fm::reduce_half_turns(
      chain::sd_turns(chain::sd_start_turns(base), chain::sd_step_turns(static_cast<int>(j)), r));
  const double A =
      chain::sd_inner_scaled(chain::sd_inner_arg(f, chain::sd_noise_part(r)), chain::sd_inner_q(P0));
  return chain::sd_value_fast(chain::sd_outer_arg_fast(step, A), chain::sd_value_q(scale));
}

TEST(Certify, DrumChainsStayWithinTheirWidth) {
  splitmix g{11};
  tally bd;
  tally sd;
  for (int s = 0; s < samples; ++s) {
    const std::int32_t len = 1 + static_cast<std::int32_t>(g.next() % synth::capacity);
    const double i = static_cast<double>(g.next() % static_cast<std::uint64_t>(len));
    const float a = static_cast<float>(8 * g.unit() - 4);
    const double scale = synth::drum_scale(a);
    {
      const double fast = chain::bd_shape_fast(envelope(24, i, len, g), chain::bd_inner_fast(i));
      const double exact = synth::bd_shape(synth::decay(24, i, len), synth::bd_inner(i));
      bd.add(fast * scale, exact * scale, std::fabs(scale) * ct::bd_unit_width);
    }
    {
      const auto r = static_cast<std::int32_t>(g.next() & 0x7FFFFFFF);
      const double n = synth::noise_value(r);
      const double fast = snare_fast(i, len, r, scale, g);
      const double exact =
          synth::sd_shape(synth::sd_outer_arg(synth::decay(18, i, len), synth::sd_inner(i, n)));
      sd.add(fast, exact * scale, std::fabs(scale) * ct::sd_unit_width);
    }
  }
  bd.report("bass drum");
  sd.report("snare");
  for (const tally* t : {&bd, &sd}) {
    EXPECT_LE(t->worst, 1.0);
    EXPECT_EQ(t->wrong, 0U);
    EXPECT_LT(t->total - t->decided, t->total / 10000);
  }
}

TEST(Certify, HatChainStaysWithinItsWidthAndIsExactAtWholeExponents) {
  splitmix g{12};
  tally hat;
  for (int s = 0; s < samples; ++s) {
    const std::int32_t len = 1 + static_cast<std::int32_t>(g.next() % synth::capacity);
    const double i = static_cast<double>(g.next() % static_cast<std::uint64_t>(len));
    const double n = synth::noise_value(static_cast<std::int32_t>(g.next() & 0x7FFFFFFF));
    const float a = static_cast<float>(2 * g.unit() - 1);
    const std::int32_t k = synth::to_i32((synth::unit_level * a) * n);
    const double c = (g.next() & 1) != 0 ? 24 : 2.4;  // closed hat and tail, or open hat body
    const double q = (c * i) / len;
    // At a whole exponent the block code takes exp2_neg(q)*k, exactly the
    // straightforward product: no width.
    const bool whole = q == std::floor(q) && fm::platform_pow_exact_at_integers();
    const double fast = whole ? fm::exp2_neg(q) * k : envelope(c, i, len, g) * k;
    hat.add(fast, std::pow(0.5, q) * k, whole ? 0.0 : std::fabs(fast) * ct::hat_rel_width);
  }
  hat.report("hi-hat");
  EXPECT_LE(hat.worst, 1.0);
  EXPECT_EQ(hat.wrong, 0U);
  EXPECT_LT(hat.total - hat.decided, hat.total / 100000);
  // Whole exponents: the fast product is the reference product itself.
  for (int q = 0; q <= 24; ++q) {
    for (const std::int32_t k : {-32000, -12345, -1, 0, 1, 7, 31999}) {
      EXPECT_EQ(fm::exp2_neg(q) * k, std::pow(0.5, q) * k) << "q = " << q << ", k = " << k;
    }
  }
}

}  // namespace
