// The program's renderers against the straightforward reference renderer on
// randomly generated scripts: every file must be byte for byte the same.
//
// The scripts come from fixed seeds, so a failure names a reproducible script.
// They mix all voices, "len" anywhere, many number forms, CR LF line ends,
// voices partly or wholly outside the buffer, amplitudes that wrap or
// saturate, repeated lengths (so the program's per-length tables are reused
// across lines and scripts) and lines that are skipped.
//
// DRUMWAV_DIFFERENTIAL_SCRIPTS=N runs N scripts instead of the default and
// allows longer voices (the `differential_long` target sets it).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/script.h"
#include "reference.h"
#include "run_program.h"
#include "synth/noise_block.h"
#include "wav/writer.h"

namespace {

// A 64-bit linear congruential generator with its own constants, so the
// scripts depend on nothing outside this file.
class script_rng {
 public:
  explicit script_rng(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  // An integer in [0, n).
  std::uint32_t below(std::uint32_t n) { return next() % n; }
  bool chance(std::uint32_t percent) { return below(100) < percent; }
  double uniform(double lo, double hi) { return lo + (hi - lo) * (next() / 2147483648.0); }

 private:
  std::uint64_t state_;
};

struct script_shape {
  bool long_run;  // longer voices, for the opt-in run
};

// A number in one of the forms the reader accepts.
std::string number_text(script_rng& rng, double v) {
  char buf[64];
  switch (rng.below(8)) {
    case 0:
      std::snprintf(buf, sizeof buf, "%.0f", v);
      break;
    case 1:
      std::snprintf(buf, sizeof buf, "%.3f", v);
      break;
    case 2:
      std::snprintf(buf, sizeof buf, "%e", v);  // 1.234560e+02
      break;
    case 3:
      std::snprintf(buf, sizeof buf, "%+.2E", v);  // +1.23E+02
      break;
    case 4:
      std::snprintf(buf, sizeof buf, "%s%07.2f", v >= 0 ? "" : "-", v >= 0 ? v : -v);  // leading zeros
      break;
    case 5:
      // ".5" and "5." forms.
      if (v > -1 && v < 1 && v >= 0) {
        std::snprintf(buf, sizeof buf, ".%03d", static_cast<int>(v * 1000));
      } else {
        std::snprintf(buf, sizeof buf, "%.0f.", v);
      }
      break;
    default:
      std::snprintf(buf, sizeof buf, "%g", v);
      break;
  }
  return buf;
}

// Lengths already used in this script: reusing them exercises the tables.
double pick_duration(script_rng& rng, std::vector<double>& used, const script_shape& shape) {
  if (!used.empty() && rng.chance(40)) {
    return used[rng.below(static_cast<std::uint32_t>(used.size()))];
  }
  double d = 0;
  switch (rng.below(10)) {
    case 0:
      d = rng.uniform(-50, 0.5);  // nothing rendered, or under one sample
      break;
    case 1:
      d = rng.uniform(0, 2);  // a few samples: the open hi-hat's short splits
      break;
    case 2:
      d = shape.long_run ? rng.uniform(2000, 30000) : rng.uniform(1000, 3000);
      break;
    case 3:
      d = static_cast<double>(10 * rng.below(100));  // multiples of 10 ms
      break;
    default:
      d = rng.uniform(5, 400);
      break;
  }
  used.push_back(d);
  return d;
}

double pick_start(script_rng& rng) {
  switch (rng.below(10)) {
    case 0:
      return rng.uniform(-3000, 0);  // before the buffer, partly or wholly
    case 1:
      return rng.uniform(9500, 12000);  // across or beyond its end
    case 2:
      return rng.chance(50) ? -1e9 : 5e8;  // far outside
    default:
      return rng.uniform(0, 10000);
  }
}

double pick_ampl(script_rng& rng) {
  switch (rng.below(12)) {
    case 0:
      return rng.uniform(2.5, 12);  // drums wrap
    case 1:
      return rng.uniform(1.02, 300);  // hi-hats leave 16 bits
    case 2: {
      const double extremes[] = {0, -0.0, 1e-6, 70000, -1e5, 3e38, 1e30};
      return extremes[rng.below(7)];
    }
    case 3:
      return rng.uniform(-1.5, 0);
    default:
      return rng.uniform(0, 1.2);
  }
}

std::string make_script(std::uint64_t seed, const script_shape& shape) {
  script_rng rng(seed);
  const char* voice_names[] = {"s_bd", "s_sd", "s_hhc", "s_hho"};
  std::vector<double> durations;
  std::string s;
  const std::uint32_t lines = 2 + rng.below(12);
  const bool crlf = rng.chance(25);
  for (std::uint32_t j = 0; j < lines; ++j) {
    std::string line;
    const std::uint32_t what = rng.below(20);
    if (what < 3) {
      const double len_ms = rng.chance(10) ? rng.uniform(-100, 12000) : rng.uniform(0, 10000);
      line = "len " + number_text(rng, len_ms) + " 0 0";
    } else if (what == 3) {
      const char* skipped[] = {"S_BD 0 100 1",   "s_bd 0 100",     "x 1 2 3", " 0 100 1",
                               "s_sd inf 100 1", "s_hhc 0x10 5 1", "",        "s_bd"};
      line = skipped[rng.below(rng.chance(3) ? 8 : 7)];  // rarely a line that stops the run
    } else {
      line = voice_names[rng.below(4)];
      line += ' ';
      const char* separators[] = {" ", "  ", "\t", " \t "};
      line += number_text(rng, pick_start(rng));
      line += separators[rng.below(4)];
      line += number_text(rng, pick_duration(rng, durations, shape));
      line += separators[rng.below(4)];
      line += number_text(rng, pick_ampl(rng));
      if (rng.chance(5)) {
        line += " trailing words";
      }
    }
    s += line;
    s += crlf ? "\r\n" : "\n";
  }
  if (rng.chance(3)) {
    s += '\x1a';  // Ctrl-Z ends the input
    s += "s_bd 0 100 1\n";
  }
  return s;
}

int script_count(int fallback) {
  const char* env = std::getenv("DRUMWAV_DIFFERENTIAL_SCRIPTS");
  return env != nullptr ? std::atoi(env) : fallback;
}

bool long_run() { return std::getenv("DRUMWAV_DIFFERENTIAL_SCRIPTS") != nullptr; }

// Offset of the first differing byte, for the failure message.
std::size_t first_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) {
    ++i;
  }
  return i;
}

// The scripts are split into shards that ctest runs in parallel.
constexpr int shards = 12;

class RandomScripts : public testing::TestWithParam<int> {};

TEST_P(RandomScripts, MatchTheReference) {
  const int count = script_count(3000);
  const script_shape shape{long_run()};
  int tried = 0;
  int rendered = 0;
  for (int seed = 1 + GetParam(); seed <= count; seed += shards) {
    const std::string script = make_script(static_cast<std::uint64_t>(seed), shape);
    const auto want = reference::render(script, reference::voices);
    const auto got = reference::render(script, app::voices);
    ASSERT_EQ(got.size(), want.size()) << "seed " << seed << ", script:\n" << script;
    ASSERT_TRUE(got == want) << "seed " << seed << ", first difference at byte "
                             << first_difference(got, want) << ", script:\n"
                             << script;
    ++tried;
    rendered += want.size() > wav::header_size ? 1 : 0;
  }
  // Most scripts must produce samples, or the comparison proves little.
  EXPECT_GT(rendered, tried / 2);
}

INSTANTIATE_TEST_SUITE_P(Differential, RandomScripts, testing::Range(0, shards));

// Voices of the same length, placed and scaled differently, one after
// another: later voices read tables filled by earlier ones, including tables
// filled only partly (a quiet voice stops early, a loud one needs more).
TEST(Differential, TablesReusedAcrossAmplitudesAndPlacements) {
  const std::vector<std::string> scripts = {
      "len 10000 0 0\ns_bd 0 2000 0.01\ns_bd 100 2000 1\ns_bd 9000 2000 50\ns_bd -500 2000 3\n",
      "len 10000 0 0\ns_sd 0 1500 0.001\ns_sd 10 1500 1\ns_sd -1000 1500 8\ns_sd 9990 1500 1e6\n",
      "len 10000 0 0\ns_hhc 0 800 0.0001\ns_hhc 0 800 1\ns_hho 0 800 1\ns_hhc 5 800 1000\ns_hho -300 800 2\n",
      // A table whose length exceeds the buffer, reached from before its start.
      "len 10000 0 0\ns_bd 0 12000 1\ns_bd -2500 12000 1\ns_hho -3000 12000 1\ns_hhc -20 12000 4\n",
      // Loud enough never to fall silent inside the buffer: offsets past the
      // buffer's capacity are reached, which no table holds.
      "len 10000 0 0\ns_bd -2500 12000 1e5\ns_sd -2500 12000 1e5\ns_hhc -2500 12000 1e4\ns_bd 0 12000 1\n",
      // Many distinct lengths: the tables are dropped and refilled.
      [] {
        std::string s = "len 10000 0 0\n";
        for (int j = 0; j < 200; ++j) {
          const char* names[] = {"s_bd", "s_sd", "s_hhc", "s_hho"};
          s += std::string(names[j % 4]) + " " + std::to_string(j * 37 % 9000) + " " +
               std::to_string(150 + (j * 13) % 400) + " 0.8\n";
        }
        return s;
      }(),
  };
  for (const std::string& script : scripts) {
    const auto want = reference::render(script, reference::voices);
    EXPECT_TRUE(reference::render(script, app::voices) == want) << script;
    // Again, now with every table already present.
    EXPECT_TRUE(reference::render(script, app::voices) == want) << script;
  }
}

// The real executable on a sample of the random scripts.
TEST(Differential, ProgramMatchesTheReference) {
  testing_support::temp_dir dir;
  const std::string out = dir.file("out.wav");
  for (int seed = 1; seed <= 25; ++seed) {
    const std::string script = make_script(static_cast<std::uint64_t>(seed), script_shape{false});
    const auto want = reference::render(script, reference::voices);
    const auto r = testing_support::run_drumwav(out, script);
    if (want.empty()) {
      EXPECT_EQ(r.status, 255) << "seed " << seed;
      continue;
    }
    ASSERT_EQ(r.status, 0) << "seed " << seed;
    EXPECT_TRUE(testing_support::read_file(out) == want) << "seed " << seed << ", script:\n" << script;
  }
}

// The program's shortcuts below the renderers, each against the plain
// operation it replaces.

// A block of draws is the same sequence, and leaves the same state, as single
// draws; across the sizes where the interleaved sequences start and stop.
TEST(FastPaths, NoiseBlockDrawsAsSingleDraws) {
  for (const std::size_t n : {0, 1, 3, 7, 8, 9, 12, 255, 256, 1001}) {
    synth::noise_state = 0x1234567890ABCDEFULL + n;
    std::vector<std::int32_t> want(n);
    for (std::int32_t& r : want) {
      r = synth::noise_rand();
    }
    const std::uint64_t state_after = synth::noise_state;
    synth::noise_state = 0x1234567890ABCDEFULL + n;
    std::vector<std::int32_t> got(n + 1, -1);
    synth::noise_block(got.data(), n);
    EXPECT_EQ(std::vector<std::int32_t>(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(n)), want)
        << n;
    EXPECT_EQ(got[n], -1) << n;  // nothing written past the block
    EXPECT_EQ(synth::noise_state, state_after) << n;
  }
  synth::reset();
}

// The reader finds the numbers of a line naming no command without converting
// them: count and stop must be the ones the conversion reaches, on hand-picked
// forms and on random strings of the characters that matter.
TEST(FastPaths, FindingNumbersAgreesWithReadingThem) {
  std::vector<std::string> texts = {
      "1 2 3",    "1 2",     "",          "x 1 2",   "1-2-3",          "1e 2 3",   "1e+ 2 3", ".5 .5 .5",
      "1..2 3 4", "+ 1 2 3", "\t1\v2\f3", "1 2 3 4", "5.e3 -.1e-2 +7", "0x10 1 2", "inf 1 2", "1 2 3\n"};
  script_rng rng(99);
  const char alphabet[] = " \t\v0123456789.eE+-xi\n";
  for (int k = 0; k < 20000; ++k) {
    std::string t;
    const std::uint32_t len = rng.below(14);
    for (std::uint32_t j = 0; j < len; ++j) {
      t += alphabet[rng.below(sizeof alphabet - 1)];
    }
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    const app::numbers found = app::read_numbers(t, false);
    const app::numbers read = app::read_numbers(t);
    EXPECT_EQ(found.count, read.count) << '"' << t << '"';
    EXPECT_EQ(found.stop, read.stop) << '"' << t << '"';
  }
}

}  // namespace
