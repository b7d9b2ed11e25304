// The fast kernels against the platform's sin, atan and pow over the whole
// argument range each one serves: the error bound that synth/fastmath.h states
// must hold at every point, counting the platform's own error of 1 ulp.
//
// DRUMWAV_KERNEL_POINTS sets the number of random points per kernel (default
// 10^6); the figures in synth/fastmath.h come from a run with 10^8.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "splitmix.h"
#include "synth/certify.h"
#include "synth/constants.h"
#include "synth/fastchain.h"
#include "synth/fastmath.h"
#include "synth/noise.h"
#include "synth/state.h"

namespace {

namespace fm = synth::fastmath;

std::uint64_t point_count() {
  const char* env = std::getenv("DRUMWAV_KERNEL_POINTS");
  return env != nullptr ? std::strtoull(env, nullptr, 10) : 1000000;
}

using testing_support::splitmix;

double ulp(double v) {
  const double a = std::fabs(v);
  return std::nextafter(a, std::numeric_limits<double>::infinity()) - a;
}

// The points near x on either side, up to `steps` doubles away.
void add_neighbours(std::vector<double>& xs, double x, int steps) {
  double lo = x;
  double hi = x;
  xs.push_back(x);
  for (int s = 0; s < steps; ++s) {
    lo = std::nextafter(lo, -std::numeric_limits<double>::infinity());
    hi = std::nextafter(hi, std::numeric_limits<double>::infinity());
    xs.push_back(lo);
    xs.push_back(hi);
  }
}

// Every phase in half turns the snare hands to sin_half_turns, sampled.
std::vector<double> sin_arguments() {
  namespace chain = synth::chain;
  std::vector<double> ts;
  splitmix g{1};
  const std::uint64_t n_points = point_count();
  for (std::uint64_t p = 0; p < n_points; ++p) {
    const double i = static_cast<double>(g.next() % synth::capacity);
    const double n = chain::noise_value_fast(static_cast<std::int32_t>(g.next() & 0x7FFFFFFF));
    ts.push_back(chain::sd_turns(i, n));
  }
  // Multiples of 1/2: zeros and extremes of sin(pi*t), and the points where
  // the reduction switches from one k to the next.
  for (int k = 0; k * 0.5 <= fm::sin_max_turns; ++k) {
    add_neighbours(ts, k * 0.5, 3);
    add_neighbours(ts, -k * 0.5, 1);
  }
  // The snare's extremes: i + 5n from -5 to 441004.
  add_neighbours(ts, chain::sd_turns(0, -1), 2);
  add_neighbours(ts, chain::sd_turns(synth::capacity - 1, 1), 2);
  add_neighbours(ts, fm::sin_max_turns, 2);
  return ts;
}

// Arctangent arguments up to max_arg in magnitude: atan_fast's up to 0.2,
// atan_small's (the snare's) up to 0.09.
std::vector<double> arctangent_arguments(double max_arg, std::uint64_t seed) {
  std::vector<double> zs;
  splitmix g{seed};
  const std::uint64_t n_points = point_count();
  for (std::uint64_t p = 0; p < n_points; ++p) {
    zs.push_back(g.in(-max_arg, max_arg));
  }
  // Small magnitudes, spread evenly over the exponents down to 1e-30.
  for (std::uint64_t p = 0; p < n_points / 10; ++p) {
    const double z = max_arg * std::pow(10.0, -30 * g.unit());
    zs.push_back((g.next() & 1) != 0 ? z : -z);
  }
  zs.push_back(0.0);
  zs.push_back(-0.0);
  add_neighbours(zs, max_arg, 3);
  add_neighbours(zs, -max_arg, 3);
  return zs;
}
std::vector<double> atan_arguments() { return arctangent_arguments(fm::atan_max_arg, 2); }
std::vector<double> atan_small_arguments() { return arctangent_arguments(fm::atan_small_max_arg, 5); }

// Every exponent the envelopes hand to pow(0.5, q), sampled.
std::vector<double> exp2_arguments() {
  std::vector<double> qs;
  splitmix g{3};
  const std::uint64_t n_points = point_count();
  for (std::uint64_t p = 0; p < n_points; ++p) {
    qs.push_back(g.in(0, fm::exp2_max_arg));
  }
  // The envelope formulas themselves, for random lengths and offsets.
  for (std::uint64_t p = 0; p < n_points / 4; ++p) {
    const std::int64_t len = 1 + static_cast<std::int64_t>(g.next() % synth::capacity);
    const double i = static_cast<double>(g.next() % static_cast<std::uint64_t>(len));
    const double n = static_cast<double>(len);
    qs.push_back(24.0 * i / n);
    qs.push_back(18.0 * i / n);
    qs.push_back((2.4 * i) / n);
    qs.push_back(((0.9 * (n - 1)) * 2.4) / n);
  }
  // Whole numbers, and the half-way points where the nearest whole number
  // changes.
  for (int j = 0; j <= 24; ++j) {
    add_neighbours(qs, j, 3);
    if (j < 24) {
      add_neighbours(qs, j + 0.5, 3);
    }
  }
  std::erase_if(qs, [](double q) { return q < 0 || q > fm::exp2_max_arg; });
  return qs;
}

struct kernel_case {
  const char* name;
  std::function<std::vector<double>()> arguments;
  double (*fast)(double);
  double (*platform)(double);
  bool relative;  // bound relative to |f(x)|, else absolute
  double bound;
};

// sin(pi*t) as the platform gives it, pi*t rounded once: within |t|*1.3e-16
// + 8.5e-13 of the true sin(pi*t) besides the ulp counted below, far inside
// the bound's margin.
double platform_sin(double t) { return std::sin(3.141592653589793 * t); }
double platform_atan(double z) { return std::atan(z); }
double platform_exp2_neg(double q) { return std::pow(0.5, q); }

// The largest of |fast - platform| + ulp(platform), absolute or relative to
// |platform|: an upper bound on the kernel's error against the true function
// wherever the platform is within 1 ulp of it.
struct scan {
  double worst = 0;
  double at = 0;
  std::size_t points = 0;
};

scan run_scan(const kernel_case& c) {
  scan s;
  for (const double x : c.arguments()) {
    const double p = c.platform(x);
    const double f = c.fast(x);
    double e = std::fabs(f - p) + ulp(p);
    if (c.relative) {
      e = p == 0 ? (f == 0 ? 0 : std::numeric_limits<double>::infinity()) : e / std::fabs(p);
    }
    if (!(e <= s.worst)) {
      s.worst = e;
      s.at = x;
    }
    ++s.points;
  }
  return s;
}

TEST(Kernels, ErrorWithinStatedBoundOverWholeRange) {
  const std::vector<kernel_case> cases = {
      {"sin_half_turns", sin_arguments, fm::sin_half_turns, platform_sin, false, fm::sin_abs_bound},
      {"atan_fast", atan_arguments, fm::atan_fast, platform_atan, true, fm::atan_rel_bound},
      {"atan_small", atan_small_arguments, fm::atan_small, platform_atan, true, fm::atan_small_rel_bound},
      {"exp2_neg", exp2_arguments, fm::exp2_neg, platform_exp2_neg, true, fm::exp2_rel_bound},
  };
  for (const kernel_case& c : cases) {
    const scan s = run_scan(c);
    std::printf("%-10s %zu points: max %s error %.3g (at %.17g), bound %.3g\n", c.name, s.points,
                c.relative ? "relative" : "absolute", s.worst, s.at, c.bound);
    EXPECT_LE(s.worst, c.bound) << c.name << " at " << s.at;
    // A bound far above the measured error would hide a kernel that lost
    // accuracy; the stated margin is about 2x.
    EXPECT_GT(s.worst, c.bound / 20) << c.name << ": bound no longer describes the kernel";
  }
}

// Where the true value is exactly representable the kernels return it, so
// these samples never depend on the certification.
TEST(Kernels, ExactAtExactPoints) {
  EXPECT_EQ(std::bit_cast<std::uint64_t>(fm::sin_half_turns(0.0)), 0U);
  EXPECT_EQ(fm::atan_fast(0.0), 0.0);
  EXPECT_EQ(fm::atan_small(0.0), 0.0);
  for (int q = 0; q <= 24; ++q) {
    EXPECT_EQ(fm::exp2_neg(q), std::ldexp(1.0, -q)) << "q = " << q;
  }
  // The platform's pow is exact there too on the systems the project runs on;
  // elsewhere the certified path treats whole exponents like any other.
  EXPECT_TRUE(fm::platform_pow_exact_at_integers());
}

// The bass drum's table of inner values against the platform's evaluation of
// the same formula, over one period at every offset the buffer holds: each
// entry within bd_table_gap of the true value, the platform within its
// phase's rounding, an ulp of sin, the product's rounding and an ulp of atan.
TEST(Kernels, BassDrumInnerTableWithinItsGap) {
  namespace chain = synth::chain;
  namespace ct = synth::certify;
  const double allowed = ct::bd_table_gap + 0.2 * (ct::bd_reference_phase_gap + 0x1p-52) + 0x1p-53;
  double worst = 0;
  for (std::int32_t i = 0; i < synth::capacity; ++i) {
    worst = std::max(worst, std::fabs(chain::bd_inner_fast(i) - synth::bd_inner(i)));
  }
  std::printf("bass drum inner table: max |table - platform| %.3g, allowed %.3g\n", worst, allowed);
  EXPECT_LE(worst, allowed);
  // Runs end with their quarter period; a forward one is followed by a
  // backward one ending at the first entry with the same sign, which is
  // followed by a forward one with the other sign.
  for (const std::int64_t i0 : {0, 100, 220, 221, 440, 441, 500, 881, 882, 440999}) {
    const chain::bd_inner_run run = chain::bd_inner_from(i0);
    const std::int64_t h = i0 % chain::bd_half_period;
    EXPECT_EQ(run.left, h <= 220 ? 221 - h : chain::bd_half_period - h) << "i0 = " << i0;
    EXPECT_EQ(run.forward, h <= 220) << "i0 = " << i0;
    const chain::bd_inner_run next = chain::bd_inner_from(i0 + run.left);
    EXPECT_NE(next.forward, run.forward) << "i0 = " << i0;
    EXPECT_EQ(next.sign, run.forward ? run.sign : -run.sign) << "i0 = " << i0;
  }
}

// The sign of sin follows the parity of the whole half turns removed, on
// both sides of zero.
TEST(Kernels, SinSignAcrossHalfTurns) {
  for (int k = -3; k <= 2400; ++k) {
    const double t = k + 0.5;
    const double expected = (k % 2 == 0) ? 1.0 : -1.0;
    EXPECT_NEAR(fm::sin_half_turns(t), expected, 1e-9) << "k = " << k;
  }
}

// The fast noise value against the straightforward one: within
// noise_value_gap (synth/certify.h) for every draw, and the same at the ends.
TEST(Kernels, FastNoiseValueWithinItsGap) {
  namespace chain = synth::chain;
  std::vector<std::int32_t> rs = {0, 1, 2, 3, 0x3FFFFFFF, 0x40000000, 0x7FFFFFFE, 0x7FFFFFFF};
  splitmix g{4};
  for (std::uint64_t p = 0; p < point_count(); ++p) {
    rs.push_back(static_cast<std::int32_t>(g.next() & 0x7FFFFFFF));
  }
  // Every draw near the powers of two, where the quotient changes binade.
  for (int e = 0; e < 31; ++e) {
    for (std::int32_t d = -64; d <= 64; ++d) {
      const std::int64_t r = (std::int64_t{1} << e) + d;
      if (r >= 0 && r <= 0x7FFFFFFF) {
        rs.push_back(static_cast<std::int32_t>(r));
      }
    }
  }
  double worst = 0;
  for (const std::int32_t r : rs) {
    worst = std::max(worst, std::fabs(chain::noise_value_fast(r) - synth::noise_value(r)));
  }
  std::printf("fast noise value: %zu draws, max gap %.3g, bound %.3g\n", rs.size(), worst,
              synth::certify::noise_value_gap);
  EXPECT_LE(worst, synth::certify::noise_value_gap);
  EXPECT_EQ(chain::noise_value_fast(0), -1.0);
}

}  // namespace
