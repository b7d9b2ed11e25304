// The certified block evaluation against the straightforward per-sample
// formulas: every value, the noise draws it consumes, and the same results
// from the baseline and the AVX2 copy of the block code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "oracle.h"
#include "synth/convert.h"
#include "synth/fastblock.h"
#include "synth/formulas.h"
#include "synth/noise.h"
#include "synth/noise_block.h"
#include "synth/state.h"
#include "synth/voice_span.h"
#include "test_state.h"

namespace {

namespace fast = synth::fast;

using oracle::next_noise;

// The formulas as written, one sample at a time.
std::vector<std::int32_t> bd_plain(std::int32_t length, float a, std::int64_t lo, std::int64_t hi) {
  std::vector<std::int32_t> v;
  for (std::int64_t ii = lo; ii < hi; ++ii) {
    v.push_back(oracle::bd_value(static_cast<double>(ii), length, a));
  }
  return v;
}

std::vector<std::int32_t> sd_plain(std::int32_t length, float a, std::int64_t lo, std::int64_t hi) {
  std::vector<std::int32_t> v;
  for (std::int64_t ii = lo; ii < hi; ++ii) {
    const double n = next_noise(rs().noise);
    v.push_back(oracle::sd_value(static_cast<double>(ii), n, length, a));
  }
  return v;
}

std::vector<std::int32_t> hat_plain(const fast::hat_envelope& e, std::int64_t lo, std::int64_t hi) {
  std::vector<std::int32_t> m;
  for (std::int64_t ii = lo; ii < hi; ++ii) {
    const double i = static_cast<double>(ii);
    const double n = next_noise(rs().noise);
    const double P = std::pow(0.5, (e.halvings * i) / e.length);
    const std::int32_t k = synth::to_i32(e.k_scale * n);
    m.push_back(synth::to_i32(e.level == 1 ? P * k : P * (e.level * k)));
  }
  return m;
}

// Fallbacks expected: rare at ordinary amplitudes; any number where the
// width of the certificate, which grows with the amplitude, nears one unit;
// all where the fast path does not apply.
enum class expect { rare, any, all };

struct drum_case {
  std::int32_t length;
  float a;
  std::int64_t lo, hi;  // offsets computed
  expect fallbacks;     // how many values may be recomputed
};

const std::vector<drum_case> drum_cases = {
    {1, 1, 0, 1, expect::rare},
    {2, 1, 0, 2, expect::rare},
    {13230, 1, 0, 13230, expect::rare},
    {8820, 0.9F, 100, 8000, expect::rare},  // a part only, as for a voice cut by the buffer
    {44100, -0.6F, 0, 44100, expect::rare},
    {441000, 1, 0, 441000, expect::rare},
    {441000, 4, 300000, 441000, expect::rare},
    {8820, 0, 0, 8820, expect::rare},
    {8820, 5e4F, 0, 8820, expect::any},
    {8820, 3e5F, 0, 1000, expect::all},  // beyond the plain conversion's range
    {8820, std::numeric_limits<float>::infinity(), 0, 100, expect::all},
    {2000000, 1, 1400000, 1400100, expect::all},  // sine phases beyond sin_half_turns' range
};

// The baseline copy, and the AVX2 one where the processor has it.
std::vector<fast::isa_choice> isas() {
  std::vector<fast::isa_choice> all = {fast::isa_choice::baseline};
  if (fast::processor_isa() == fast::isa::avx2) {
    all.push_back(fast::isa_choice::processor);
  }
  return all;
}

// Runs one voice's block function and its plain loop from the same noise
// state; they must agree on every value and leave the same state.
template <class Block, class Plain>
void check(const std::string& what, expect fallbacks, std::int64_t count, Block block, Plain plain) {
  const std::uint64_t start = 0x123456789ABCDEFULL;
  rs().noise = start;
  const std::vector<std::int32_t> expected = plain();
  const std::uint64_t end = rs().noise;
  for (const fast::isa_choice which : isas()) {
    rs().isa = which;
    rs().noise = start;
    rs().stats = {};
    std::vector<std::int32_t> got(static_cast<std::size_t>(count));
    block(got.data());
    const std::string where = what + (which == fast::isa_choice::processor ? " (avx2)" : " (baseline)");
    EXPECT_EQ(got, expected) << where;
    EXPECT_EQ(rs().noise, end) << where;
    EXPECT_EQ(rs().stats.samples, static_cast<std::uint64_t>(count)) << where;
    EXPECT_EQ(rs().stats.mismatches, 0U) << where;
    if (fast::build_mode == fast::mode::certified) {
      const auto n = static_cast<std::uint64_t>(count);
      if (fallbacks == expect::rare) {
        EXPECT_LE(rs().stats.fallbacks, 2 + n / 1000) << where;
      } else if (fallbacks == expect::all) {
        EXPECT_EQ(rs().stats.fallbacks, n) << where;
      }
    }
  }
  rs().isa = fast::isa_choice::processor;
}

TEST(FastBlock, BassDrumEqualsPlainEvaluation) {
  for (const drum_case& c : drum_cases) {
    check(
        "bd length " + std::to_string(c.length) + " a " + std::to_string(c.a), c.fallbacks, c.hi - c.lo,
        [&](std::int32_t* v) { fast::bd_values(rs(), c.length, c.a, c.lo, c.hi, v); },
        [&] { return bd_plain(c.length, c.a, c.lo, c.hi); });
  }
}

TEST(FastBlock, SnareEqualsPlainEvaluation) {
  for (const drum_case& c : drum_cases) {
    check(
        "sd length " + std::to_string(c.length) + " a " + std::to_string(c.a), c.fallbacks, c.hi - c.lo,
        [&](std::int32_t* v) { fast::sd_values(rs(), rs().noise, c.length, c.a, c.lo, c.hi, v); },
        [&] { return sd_plain(c.length, c.a, c.lo, c.hi); });
  }
}

struct hat_case {
  const char* what;
  fast::hat_envelope e;
  std::int64_t lo, hi;
  expect fallbacks;
};

// N = 10584 (240 ms): the open hat's body covers offsets 0..9525 and its
// tail 1059 samples from the level L of offset N - 1.
std::vector<hat_case> hat_cases() {
  const std::int32_t n = 10584;
  const double L = synth::hho_tail_level(n);
  return {
      {"closed 100 ms", {.halvings = 24, .length = 4410, .k_scale = 32000.0}, 0, 4410, expect::rare},
      {"closed 1 sample", {.halvings = 24, .length = 1, .k_scale = 32000.0}, 0, 1, expect::rare},
      {"closed 10 s at 0.25",
       {.halvings = 24, .length = 441000, .k_scale = 32000.0 * 0.25F},
       0,
       441000,
       expect::rare},
      {"closed, whole exponents every 5 samples",
       {.halvings = 24, .length = 120, .k_scale = -32000.0 * 0.7F},
       0,
       120,
       expect::rare},
      {"open body", {.halvings = 2.4, .length = n, .k_scale = 32000.0 * 0.35F}, 0, 9526, expect::rare},
      {"open body, whole exponents",
       {.halvings = 2.4, .length = 12, .k_scale = 32000.0},
       0,
       11,
       expect::rare},
      {"open body 10 s at full scale",
       {.halvings = 2.4, .length = 441000, .k_scale = 32000.0 * 1.02F},
       0,
       396901,
       expect::rare},
      {"open tail",
       {.halvings = 24, .length = n, .k_scale = 32000.0 * 0.35F, .level = L},
       0,
       1059,
       expect::rare},
      {"open tail, part from an odd offset",
       {.halvings = 24, .length = n, .k_scale = 32000.0, .level = L},
       501,
       1059,
       expect::rare},
      {"silent amplitude", {.halvings = 24, .length = 4410, .k_scale = 0.0}, 0, 4410, expect::rare},
      // Levels beyond 16 bits: m wraps before it is reduced.
      {"amplitude 1.5", {.halvings = 24, .length = 4410, .k_scale = 32000.0 * 1.5F}, 3, 4410, expect::rare},
      {"amplitude 4e4", {.halvings = 24, .length = 4410, .k_scale = 32000.0 * 4e4F}, 0, 4410, expect::all},
  };
}

TEST(FastBlock, HatLevelsEqualPlainEvaluation) {
  for (const hat_case& c : hat_cases()) {
    check(
        c.what, c.fallbacks, c.hi - c.lo,
        [&](std::int32_t* m) { fast::hat_levels(rs(), rs().noise, c.e, c.lo, c.hi, m); },
        [&] { return hat_plain(c.e, c.lo, c.hi); });
  }
}

// The reduced values, computed in single precision where the levels fit 16
// bits, are the plain levels reduced; nothing is written past the 7 values
// of room the caller gives.
TEST(FastBlock, HatReducedValuesEqualPlainEvaluation) {
  for (const hat_case& c : hat_cases()) {
    const auto count = static_cast<std::size_t>(c.hi - c.lo);
    check(
        c.what, c.fallbacks, c.hi - c.lo,
        [&](std::int32_t* v) {
          std::vector<std::int16_t> t(count + 8, 0x5A5A);
          fast::hat_reduced(rs(), rs().noise, c.e, c.lo, c.hi, t.data());
          EXPECT_EQ(t[count + 7], 0x5A5A) << c.what;
          std::copy(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(count), v);
        },
        [&] {
          std::vector<std::int32_t> t = hat_plain(c.e, c.lo, c.hi);
          for (std::int32_t& m : t) {
            m = synth::hat_reduce(m);
          }
          return t;
        });
  }
}

// The first silent offset is the first one whose decay bound is below the
// threshold, the one before it (if any) not: whether the closed form's guess
// lands on it or the bisection finds it, across lengths, thresholds, spans
// cut by the buffer and peaks below the threshold from the start.
TEST(FastBlock, FirstSilentIsTheFirstSilentOffset) {
  struct silent_case {
    double halvings;
    std::int32_t length;
    double peak, below;
    synth::span s;
  };
  const std::vector<silent_case> cases = {
      {24, 4410, 32000, 3 * synth::silent_below, {0, 4410}},
      {24, 441000, 9600, 3 * synth::silent_below, {0, 441000}},
      {2.4, 441000, 9600, 3 * synth::silent_below, {0, 441000}},  // never silent: s.hi
      {18, 13230, 9039.785, synth::silent_below, {0, 13230}},
      {24, 8820, 12733.476, synth::silent_below, {100, 8000}},
      {24, 8820, 12733.476, synth::silent_below, {7000, 8000}},  // silent from the span's start
      {24, 8820, 0.5, synth::silent_below, {0, 8820}},           // silent from the start
      {24, 1, 32000, synth::silent_below, {0, 1}},
      {24, 10, 32000, synth::silent_below, {3, 3}},  // an empty span
  };
  const auto silent = [](const silent_case& c, std::int64_t i) {
    return fast::decay_above(c.halvings, static_cast<double>(i), c.length) * c.peak < c.below;
  };
  for (const silent_case& c : cases) {
    const std::int64_t e = synth::first_silent(c.s, c.halvings, c.length, c.peak, c.below);
    const std::string what = std::to_string(c.length) + " peak " + std::to_string(c.peak);
    EXPECT_GE(e, c.s.lo) << what;
    EXPECT_LE(e, c.s.hi) << what;
    if (e < c.s.hi) {
      EXPECT_TRUE(silent(c, e)) << what;
    }
    if (e > c.s.lo) {
      EXPECT_FALSE(silent(c, e - 1)) << what;
    }
  }
}

// A block of draws is the same sequence, and leaves the same state, as single
// draws: across the sizes where the block's chunks of precomputed maps start
// and end, and from states other than the start state.
TEST(NoiseBlock, EqualsSingleDrawsForEveryCount) {
  for (const std::size_t count : {0, 1, 3, 7, 8, 9, 12, 63, 64, 65, 200, 255, 256, 1001, 4096}) {
    for (const std::uint64_t start : {0xFEEDULL, 0x1234567890ABCDEFULL + count}) {
      rs().noise = start;
      std::vector<std::int32_t> want(count);
      for (auto& r : want) {
        r = synth::noise_rand(rs().noise);
      }
      const std::uint64_t end = rs().noise;
      rs().noise = start;
      std::vector<std::int32_t> got(count + 1, -1);
      synth::noise_block(rs().noise, got.data(), count);
      EXPECT_EQ(got[count], -1) << count;  // nothing written past the block
      got.pop_back();
      EXPECT_EQ(got, want) << count;
      EXPECT_EQ(rs().noise, end) << count;
    }
  }
  synth::reset(rs());
}

}  // namespace
