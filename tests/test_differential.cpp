// The program's renderers against the straightforward reference renderer on
// randomly generated scripts: every file must be byte for byte the same.
//
// The scripts come from fixed seeds (script_gen.h), so a failure names a
// reproducible script; repeated lengths reuse the program's per-length tables
// across lines and scripts.
//
// DRUMWAV_DIFFERENTIAL_SCRIPTS=N runs N scripts instead of the default and
// allows longer voices (the `differential_long` target sets it).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "reference.h"
#include "run_program.h"
#include "script/lines.h"
#include "script_gen.h"
#include "synth/fastblock.h"
#include "wav/writer.h"

namespace {

using testing_support::make_script;
using testing_support::script_rng;
using testing_support::script_shape;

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

// Each script is rendered by each copy of the block code the processor can
// run, so both instruction sets are proven on whole scripts against one
// reference render.
constexpr std::array<synth::fast::isa_choice, 2> isas = {synth::fast::isa_choice::baseline,
                                                         synth::fast::isa_choice::processor};

class RandomScripts : public testing::TestWithParam<int> {};

TEST_P(RandomScripts, MatchTheReference) {
  const int shard = GetParam();
  const int count = script_count(3000);
  const script_shape shape{long_run()};
  int tried = 0;
  int rendered = 0;
  for (int seed = 1 + shard; seed <= count; seed += shards) {
    const std::string script = make_script(static_cast<std::uint64_t>(seed), shape);
    const auto want = reference::render(script, reference::commands);
    for (const synth::fast::isa_choice isa : isas) {
      // The processor's own copy is the baseline one where it has no AVX2.
      const char* copy = isa == synth::fast::isa_choice::baseline ? "baseline" : "the processor's";
      const auto got = reference::render(script, script::commands, isa);
      ASSERT_EQ(got.size(), want.size()) << copy << ", seed " << seed << ", script:\n" << script;
      ASSERT_TRUE(got == want) << copy << ", seed " << seed << ", first difference at byte "
                               << first_difference(got, want) << ", script:\n"
                               << script;
    }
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
    const auto want = reference::render(script, reference::commands);
    EXPECT_TRUE(reference::render(script, script::commands) == want) << script;
    // Again, now with every table already present.
    EXPECT_TRUE(reference::render(script, script::commands) == want) << script;
  }
}

// The real executable on a sample of the random scripts.
TEST(Differential, ProgramMatchesTheReference) {
  testing_support::temp_dir dir;
  const std::string out = dir.file("out.wav");
  for (int seed = 1; seed <= 25; ++seed) {
    const std::string script = make_script(static_cast<std::uint64_t>(seed), script_shape{false});
    const auto want = reference::render(script, reference::commands);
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
    const script::numbers found = script::read_numbers(t, false);
    const script::numbers read = script::read_numbers(t);
    EXPECT_EQ(found.count, read.count) << '"' << t << '"';
    EXPECT_EQ(found.stop, read.stop) << '"' << t << '"';
  }
}

}  // namespace
