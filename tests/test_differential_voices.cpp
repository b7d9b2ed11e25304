// Every voice over at least 10^7 of its samples, rendered by the program and
// by the straightforward reference: the files must be byte for byte the same.
// This is where the certified evaluation (synth/fastblock.h) meets long runs
// of real output, at many lengths, placements and amplitudes.
//
// DRUMWAV_DIFFERENTIAL_SAMPLES=N sets the samples per voice (the
// `differential_billion` target runs 10^9).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "reference.h"
#include "script/commands.h"
#include "synth/fastblock.h"
#include "synth/state.h"
#include "test_state.h"

namespace {

std::uint64_t samples_per_voice() {
  const char* env = std::getenv("DRUMWAV_DIFFERENTIAL_SAMPLES");
  return env != nullptr ? std::strtoull(env, nullptr, 10) : 10000000;
}

struct rng {
  std::uint64_t s;
  std::uint32_t next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(s >> 33);
  }
  double uniform(double lo, double hi) { return lo + (hi - lo) * (next() / 2147483648.0); }
};

// In-buffer samples of a voice line, as the renderers count them.
std::int64_t in_buffer_samples(float start_ms, float length_ms) {
  const std::int64_t start = script::ms_to_samples(start_ms);
  const std::int64_t length = script::ms_to_samples(length_ms);
  const std::int64_t lo = std::max<std::int64_t>(start, 0);
  const std::int64_t hi = std::min<std::int64_t>(start + length, synth::capacity);
  return std::max<std::int64_t>(hi - lo, 0);
}

// One script of voices of one kind holding about `budget` in-buffer samples:
// long and short voices, some partly outside the buffer, amplitudes from
// quiet to wrapping, negative ones too. Returns the samples it holds.
std::int64_t make_script(const std::string& name, rng& g, std::int64_t budget, std::string& script) {
  script = "len 10000 0 0\n";
  std::int64_t held = 0;
  while (held < budget) {
    const float length_ms =
        static_cast<float>(g.next() % 2 == 0 ? g.uniform(0.02, 500) : g.uniform(500, 10000));
    const float start_ms = static_cast<float>(g.uniform(-0.3 * length_ms, 10000 - 0.5 * length_ms));
    double ampl = g.uniform(-1.2, 1.2);
    if (g.next() % 8 == 0) {
      ampl *= 4;  // wraps
    }
    char line[96];
    std::snprintf(line, sizeof line, "%s %.3f %.3f %.4f\n", name.c_str(), start_ms, length_ms, ampl);
    script += line;
    held += in_buffer_samples(start_ms, length_ms);
  }
  return held;
}

struct voice_shard {
  const char* name;
  int shard;
};

void PrintTo(const voice_shard& v, std::ostream* os) { *os << v.name << " shard " << v.shard; }

constexpr int shards = 4;
// Samples per script: small enough that a failure names a short script.
constexpr std::int64_t per_script = 1500000;

class EveryVoice : public testing::TestWithParam<voice_shard> {};

TEST_P(EveryVoice, MatchesTheReferenceOverItsShareOfSamples) {
  const voice_shard v = GetParam();
  const auto target = static_cast<std::int64_t>(samples_per_voice() / shards + 1);
  rng g{0xD1FFULL * 131 + static_cast<std::uint64_t>(v.shard) * 7919 + std::string(v.name).size()};
  std::int64_t compared = 0;
  synth::fast::counters counts{};
  while (compared < target) {
    std::string script;
    compared += make_script(v.name, g, std::min(per_script, target - compared), script);
    const auto want = reference::render(script, reference::commands);
    ASSERT_FALSE(want.empty());
    ASSERT_TRUE(reference::render(script, script::commands, synth::fast::isa_choice::processor, &counts) ==
                want)
        << "script:\n"
        << script;
  }
  const std::uint64_t fallbacks = counts.fallbacks;
  const std::uint64_t evaluated = counts.samples;
  std::printf("%s shard %d: %lld samples compared, %llu evaluated, %llu fell back\n", v.name, v.shard,
              static_cast<long long>(compared), static_cast<unsigned long long>(evaluated),
              static_cast<unsigned long long>(fallbacks));
  EXPECT_EQ(counts.mismatches, 0U);
}

std::vector<voice_shard> all_shards() {
  std::vector<voice_shard> all;
  for (const char* name : {"s_bd", "s_sd", "s_hhc", "s_hho"}) {
    for (int s = 0; s < shards; ++s) {
      all.push_back({name, s});
    }
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Differential, EveryVoice, testing::ValuesIn(all_shards()),
                         [](const testing::TestParamInfo<voice_shard>& info) {
                           return std::string(info.param.name + 2) + "_" + std::to_string(info.param.shard);
                         });

}  // namespace
