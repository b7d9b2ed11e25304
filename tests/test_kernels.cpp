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
#include "synth/formulas.h"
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

namespace chain = synth::chain;

// The snare's phase in half turns at offset base + j (j within a block) for
// draw r, as its block code forms it.
double snare_turns(std::int64_t base, int j, std::int32_t r) {
  return chain::sd_turns(chain::sd_start_turns(static_cast<double>(base)), chain::sd_step_turns(j), r);
}

// Every phase in half turns the snare hands to the sine kernel, sampled.
std::vector<double> sin_arguments() {
  std::vector<double> ts;
  splitmix g{1};
  const std::uint64_t n_points = point_count();
  for (std::uint64_t p = 0; p < n_points; ++p) {
    const auto i = static_cast<std::int64_t>(g.next() % synth::capacity);
    const int j = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(i), g.next() % 256));
    ts.push_back(snare_turns(i - j, j, static_cast<std::int32_t>(g.next() & 0x7FFFFFFF)));
  }
  // Multiples of 1/2: zeros and extremes of sin(pi*t), and the points where
  // the reduction switches from one k to the next.
  for (int k = 0; k * 0.5 <= fm::sin_max_turns; ++k) {
    add_neighbours(ts, k * 0.5, 3);
    add_neighbours(ts, -k * 0.5, 1);
  }
  // The snare's extremes: i + 5n from -5 to 441004.
  add_neighbours(ts, snare_turns(0, 0, 0), 2);
  add_neighbours(ts, snare_turns(synth::capacity - 256, 255, 0x7FFFFFFF), 2);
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
std::vector<double> atan_short_arguments() { return arctangent_arguments(fm::atan_short_max_arg, 6); }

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

// The kernels with a factor folded into their coefficients, as the snare
// uses them, against the factor times the platform's function (one more
// rounding, inside the bounds' margin). The outer arctangent's factor is
// the amplitude scale of a = 1.
constexpr double inner_factor = synth::twenty_over_pi * 0.2;
const double outer_factor = synth::drum_scale(1.0F);
const fm::odd_coefficients<4> outer_q = chain::sd_value_q(outer_factor);
double snare_sin(double t) { return fm::sin_half_turns(t, chain::sd_sin_q); }
double platform_snare_sin(double t) { return 0.05 * platform_sin(t); }
double snare_inner(double z) { return fm::atan_short(z, chain::sd_inner_q_unit); }
double platform_snare_inner(double z) { return inner_factor * std::atan(z); }
double snare_outer(double z) { return chain::sd_value_fast(z, outer_q); }
double platform_snare_outer(double z) { return outer_factor * std::atan(z); }
double sin_unit(double t) { return fm::sin_half_turns(t); }
double atan_small_unit(double z) { return fm::atan_small(z); }
double atan_short_unit(double z) { return fm::atan_short(z); }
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
      {"sin_half_turns", sin_arguments, sin_unit, platform_sin, false, fm::sin_abs_bound},
      {"0.05*sin", sin_arguments, snare_sin, platform_snare_sin, false, 0.05 * fm::sin_abs_bound},
      {"atan_fast", atan_arguments, fm::atan_fast, platform_atan, true, fm::atan_rel_bound},
      {"atan_small", atan_small_arguments, atan_small_unit, platform_atan, true, fm::atan_small_rel_bound},
      {"scale*atan", atan_small_arguments, snare_outer, platform_snare_outer, true, fm::atan_small_rel_bound},
      {"atan_short", atan_short_arguments, atan_short_unit, platform_atan, true, fm::atan_short_rel_bound},
      {"K*atan", atan_short_arguments, snare_inner, platform_snare_inner, true, fm::atan_short_rel_bound},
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
  EXPECT_EQ(fm::atan_short(0.0), 0.0);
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

// The snare's inner argument (sin x + 0.4n)*0.05 as the block code forms it
// (the phase straight from the draw, the sine kernel with 0.05 folded in, the
// noise part) against the straightforward one: within sd_inner_arg_rule's d
// (synth/certify.h) for draws near the ends and the powers of two, where
// the noise value changes binade, at offsets up to the buffer's end.
TEST(Kernels, SnareInnerArgumentWithinItsGap) {
  std::vector<std::int32_t> rs = {0, 1, 2, 3, 0x3FFFFFFF, 0x40000000, 0x7FFFFFFE, 0x7FFFFFFF};
  splitmix g{4};
  for (int e = 0; e < 31; ++e) {
    for (std::int32_t d = -64; d <= 64; ++d) {
      const std::int64_t r = (std::int64_t{1} << e) + d;
      if (r >= 0 && r <= 0x7FFFFFFF) {
        rs.push_back(static_cast<std::int32_t>(r));
      }
    }
  }
  const std::uint64_t n_points = point_count();
  for (std::uint64_t p = 0; p < n_points; ++p) {
    rs.push_back(static_cast<std::int32_t>(g.next() & 0x7FFFFFFF));
  }
  const double gap = synth::certify::sd_inner_arg_rule().d;
  double worst = 0;
  double worst_abs = 0;
  for (std::size_t k = 0; k < rs.size(); ++k) {
    const std::int32_t r = rs[k];
    // The first offsets, the last ones and random ones between.
    const std::int64_t i = k % 3 == 0   ? static_cast<std::int64_t>(k % 300)
                           : k % 3 == 1 ? synth::capacity - 1 - static_cast<std::int64_t>(k % 300)
                                        : static_cast<std::int64_t>(g.next() % synth::capacity);
    const int j = static_cast<int>(std::min<std::int64_t>(i, static_cast<std::int64_t>(g.next() % 256)));
    const double f = fm::reduce_half_turns(snare_turns(i - j, j, r));
    const double fast = chain::sd_inner_arg(f, chain::sd_noise_part(r));
    const double n = synth::noise_value(r);
    const double exact = (std::sin(synth::sd_phase(static_cast<double>(i), n)) + 0.4 * n) * 0.05;
    worst = std::max(worst, std::fabs(fast - exact));
    worst_abs = std::max(worst_abs, std::fabs(fast));
  }
  std::printf("snare inner argument: %zu samples, max gap %.3g, bound %.3g\n", rs.size(), worst, gap);
  EXPECT_LE(worst, gap);
  EXPECT_LE(worst_abs, synth::certify::sd_inner_arg_rule().m);
  EXPECT_LE(synth::certify::sd_inner_arg_rule().m, fm::atan_short_max_arg);
}

}  // namespace
