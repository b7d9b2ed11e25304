// The hits a script makes heard, as an export would list them: drumwav's
// reading rules and its "len" clearing, without a render.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "script/hits.h"

namespace {

// The reader works on a view of the text's bytes with an explicit size, so text has to outlive it;
// both last until this call returns.
script::heard heard_of(const std::string& text) {
  script::line_reader in(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return script::heard_hits(in);
}

struct expected_hit {
  std::int64_t line;
  synth::voice voice;
  std::int32_t start;
  std::int32_t length;
  float ampl;
};

TEST(HeardHits, ReadAsDrumwavReadsAndClears) {
  using synth::voice;
  struct hit_case {
    const char* what;
    std::string script;
    std::int32_t steps;
    std::vector<expected_hit> hits;
    // Voice lines that leave no hit, by reason: zeroed by a later len, starting outside the file,
    // or lasting no samples. Skipped lines enter none of these counts.
    std::int64_t cleared, beyond, empty;
  };
  // Fractions of a sample are dropped: 0.5 ms is 22.05 samples and starts at 22, while 0.01 ms is
  // 0.441 samples and counts as empty. The start bound is exclusive, so 1000 ms in a file of 44100
  // samples is already beyond. "0-200-1" reads as 0, -200 and -1, a negative duration, hence
  // empty.
  const std::vector<hit_case> cases = {
      {"a voice after len",
       "len 1000 0 0\ns_bd 500 200 0.9\n",
       44100,
       {{2, voice::bd, 22050, 8820, 0.9F}},
       0,
       0,
       0},
      {"every voice, in script order, CR LF and extra words",
       "len 2000 0 0\r\ns_sd 0 100 1 words\r\ns_hhc 0.5 1 0.4\r\ns_hho 10 240 0.35\r\ns_bd 0 300 1\r\n",
       88200,
       {{2, voice::sd, 0, 4410, 1},
        {3, voice::hhc, 22, 44, 0.4F},
        {4, voice::hho, 441, 10584, 0.35F},
        {5, voice::bd, 0, 13230, 1}},
       0,
       0,
       0},
      {"a voice before len is zeroed by it", "s_bd 0 100 1\nlen 1000 0 0\n", 44100, {}, 1, 0, 0},
      {"a later, longer len zeroes it too",
       "len 1000 0 0\ns_bd 500 100 1\nlen 2000 0 0\n",
       88200,
       {},
       1,
       0,
       0},
      {"a voice starting at the file's end", "len 1000 0 0\ns_sd 1000 100 1\n", 44100, {}, 0, 1, 0},
      {"beyond a len that comes after it", "s_hhc 1500 50 1\nlen 1000 0 0\n", 44100, {}, 0, 1, 0},
      {"before the file's start", "len 1000 0 0\ns_bd -10 100 1\n", 44100, {}, 0, 1, 0},
      {"no len: a file of no samples", "s_bd 0 100 1\n", 0, {}, 0, 1, 0},
      {"durations of no samples",
       "len 1000 0 0\ns_bd 0 0 1\ns_sd 0 -5 1\ns_hhc 0 0.01 1\n",
       44100,
       {},
       0,
       0,
       3},
      {"skipped lines",
       "len 1000 0 0\nS_BD 0 100 1\ns_bd 0 100\n s_bd 0 100 1\n\ns_bd inf 100 1\n",
       44100,
       {},
       0,
       0,
       0},
      {"one number run into the next", "len 1000 0 0\ns_bd 0-200-1\n", 44100, {}, 0, 0, 1},
  };
  for (const hit_case& c : cases) {
    const script::heard h = heard_of(c.script);
    EXPECT_EQ(h.result, script::outcome::done) << c.what;
    EXPECT_EQ(h.steps, c.steps) << c.what;
    // Fatal, because the loop below indexes h.hits by the expected count; a mismatch also ends the
    // test before the remaining cases.
    ASSERT_EQ(h.hits.size(), c.hits.size()) << c.what;
    for (std::size_t k = 0; k < c.hits.size(); ++k) {
      EXPECT_EQ(h.hits[k].line, c.hits[k].line) << c.what << ", hit " << k;
      EXPECT_EQ(h.hits[k].voice, c.hits[k].voice) << c.what << ", hit " << k;
      EXPECT_EQ(h.hits[k].start, c.hits[k].start) << c.what << ", hit " << k;
      EXPECT_EQ(h.hits[k].length, c.hits[k].length) << c.what << ", hit " << k;
      EXPECT_EQ(h.hits[k].ampl, c.hits[k].ampl) << c.what << ", hit " << k;
    }
    EXPECT_EQ(h.cleared, c.cleared) << c.what;
    EXPECT_EQ(h.beyond, c.beyond) << c.what;
    EXPECT_EQ(h.empty, c.empty) << c.what;
  }
}

TEST(HeardHits, ALineWithoutASpaceStopsWithNoHits) {
  const script::heard h = heard_of("len 1000 0 0\ns_bd 0 100 1\ns_bd\ns_sd 0 100 1\n");
  EXPECT_EQ(h.result, script::outcome::data_missing);
  EXPECT_EQ(h.stop_line, 3);
  EXPECT_TRUE(h.hits.empty());
}

}  // namespace
