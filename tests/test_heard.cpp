// The hits a script makes heard (check/heard.h), as drumwav-check counts
// them and an export lists them: drumwav's reading rules, its "len"
// clearing, and the exact values each hit adds inside the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "check/check.h"
#include "check/heard.h"
#include "score/export.h"
#include "script_gen.h"

namespace {

// The span only views the text's bytes, so the string must live through the call. A literal passed
// in becomes a temporary that does, as it lasts until the caller's full expression ends.
check::heard heard_of(const std::string& text) {
  return check::heard_hits(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Lines count from 1 and include the len lines. Start and length are in samples, 44.1 to a
// millisecond, and start is negative for a voice that begins before the file.
struct expected_hit {
  std::int64_t line;
  synth::voice voice;
  std::int32_t start;
  std::int32_t length;
  float ampl;
};

// Each case pins one reading rule by the hits left and by the count that takes in every voice not
// heard.
TEST(HeardHits, ReadAsDrumwavReadsAndClears) {
  using synth::voice;
  struct hit_case {
    const char* what;
    std::string script;
    std::int32_t steps;
    std::vector<expected_hit> hits;
    // In these cases a voice line that is read ends up either in hits or in exactly one of these
    // counts, while a skipped line shows up in neither. A voice of amplitude 0 wiped by a later
    // len counts as cleared and not also as silent.
    std::int64_t cleared, beyond, empty, silent;
  };
  // Milliseconds become samples by truncation: 500 ms gives 22050, 0.5 ms gives 22.05 and so 22,
  // and 0.01 ms gives 0.441 and so 0, which counts as empty. A start of -10 ms is sample -441;
  // with 100 ms (4410 samples) the voice reaches into the file, but with 5 ms (220 samples) it
  // ends at -221 and is beyond. In "0-200-1" the numbers read as 0, -200 and -1, so the negative
  // length makes it empty.
  const std::vector<hit_case> cases = {
      {"a voice after len",
       "len 1000 0 0\ns_bd 500 200 0.9\n",
       44100,
       {{2, voice::bd, 22050, 8820, 0.9F}},
       0,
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
       0,
       0},
      {"a voice before len is zeroed by it", "s_bd 0 100 1\nlen 1000 0 0\n", 44100, {}, 1, 0, 0, 0},
      {"a later, longer len zeroes it too",
       "len 1000 0 0\ns_bd 500 100 1\nlen 2000 0 0\n",
       88200,
       {},
       1,
       0,
       0,
       0},
      {"amplitude 0 before a len: cleared, not silent",
       "s_bd 0 100 0\nlen 1000 0 0\n",
       44100,
       {},
       1,
       0,
       0,
       0},
      {"a voice starting at the file's end", "len 1000 0 0\ns_sd 1000 100 1\n", 44100, {}, 0, 1, 0, 0},
      {"beyond a len that comes after it", "s_hhc 1500 50 1\nlen 1000 0 0\n", 44100, {}, 0, 1, 0, 0},
      {"starting before the file, sounding inside it",
       "len 1000 0 0\ns_bd -10 100 1\n",
       44100,
       {{2, voice::bd, -441, 4410, 1}},
       0,
       0,
       0,
       0},
      {"ending before the file's start", "len 1000 0 0\ns_bd -10 5 1\n", 44100, {}, 0, 1, 0, 0},
      {"no len: a file of no samples", "s_bd 0 100 1\n", 0, {}, 0, 1, 0, 0},
      {"durations of no samples",
       "len 1000 0 0\ns_bd 0 0 1\ns_sd 0 -5 1\ns_hhc 0 0.01 1\n",
       44100,
       {},
       0,
       0,
       3,
       0},
      {"skipped lines",
       "len 1000 0 0\nS_BD 0 100 1\ns_bd 0 100\n s_bd 0 100 1\n\ns_bd inf 100 1\n",
       44100,
       {},
       0,
       0,
       0,
       0},
      {"one number run into the next", "len 1000 0 0\ns_bd 0-200-1\n", 44100, {}, 0, 0, 1, 0},
      {"amplitude 0: every value is 0",
       "len 1000 0 0\ns_bd 0 100 0\ns_hho 0 100 -0\n",
       44100,
       {},
       0,
       0,
       0,
       2},
      // 32000 * 1e-5 * 10/pi * 0.2 is about 0.2: every value truncates to 0.
      {"values that truncate to 0",
       "len 1000 0 0\ns_bd 0 100 0.00001\ns_hhc 0 100 0.00001\n",
       44100,
       {},
       0,
       0,
       0,
       2},
      // The file's last sample is 44099 (999.98 ms): a bass drum's first
      // value is 0 (the sine starts at 0), a snare's and a hi-hat's are not.
      {"a hit that starts at the last sample",
       "len 1000 0 0\ns_bd 999.98 100 1\ns_sd 999.98 100 1\ns_hhc 999.98 100 1\n",
       44100,
       {{3, voice::sd, 44099, 4410, 1}, {4, voice::hhc, 44099, 4410, 1}},
       0,
       0,
       0,
       1},
      {"a hit cleared by len, one after it heard",
       "len 1000 0 0\ns_sd 0 100 1\nlen 1000 0 0\ns_sd 0 100 1\n",
       44100,
       {{4, voice::sd, 0, 4410, 1}},
       1,
       0,
       0,
       0},
  };
  for (const hit_case& c : cases) {
    const check::heard h = heard_of(c.script);
    EXPECT_EQ(h.result, script::outcome::done) << c.what;
    EXPECT_EQ(h.steps, c.steps) << c.what;
    // The sizes must match before the loop below indexes both lists. A mismatch ends the whole
    // test here, so the cases after it do not run.
    ASSERT_EQ(h.hits.size(), c.hits.size()) << c.what;
    for (std::size_t k = 0; k < c.hits.size(); ++k) {
      EXPECT_EQ(h.hits[k].line, c.hits[k].line) << c.what << ", hit " << k;
      EXPECT_EQ(h.hits[k].voice, c.hits[k].voice) << c.what << ", hit " << k;
      EXPECT_EQ(h.hits[k].start, c.hits[k].start) << c.what << ", hit " << k;
      EXPECT_EQ(h.hits[k].length, c.hits[k].length) << c.what << ", hit " << k;
      // The comparison is exact, with no tolerance: the script's decimal text must give the same
      // float as the literal in the table.
      EXPECT_EQ(h.hits[k].ampl, c.hits[k].ampl) << c.what << ", hit " << k;
    }
    EXPECT_EQ(h.cleared, c.cleared) << c.what;
    EXPECT_EQ(h.beyond, c.beyond) << c.what;
    EXPECT_EQ(h.empty, c.empty) << c.what;
    EXPECT_EQ(h.silent, c.silent) << c.what;
    // drumwav-check counts by the same rule.
    const check::check_report r = check::check_bytes(c.script, false);
    // Only the total over the voices is compared here; the test on labels below compares voice by
    // voice.
    std::int64_t counted = 0;
    for (const synth::voice v : synth::all_voices) {
      counted += r.heard_per_voice[v];
    }
    EXPECT_EQ(counted, static_cast<std::int64_t>(h.hits.size())) << c.what;
  }
}

TEST(HeardHits, ALineWithoutASpaceStopsWithNoHits) {
  const check::heard h = heard_of("len 1000 0 0\ns_bd 0 100 1\ns_bd\ns_sd 0 100 1\n");
  EXPECT_EQ(h.result, script::outcome::data_missing);
  EXPECT_EQ(h.stop_line, 3);
  EXPECT_TRUE(h.hits.empty());
}

// The labels drumwav-export writes hold, class by class, as many hits as
// drumwav-check counts heard, on generated scripts of every shape.
TEST(HeardHits, LabelsPerClassAreDrumwavChecksHeardCounts) {
  // Counts the seeds that reach the end of the loop, since scripts that stop are passed over.
  int compared = 0;
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    // Every fifth seed, 40 of the 200, sets the shape's flag, so both shapes are tried.
    const std::string s = testing_support::make_script(seed, {seed % 5 == 0});
    const check::check_report r = check::check_bytes(s, false);
    if (r.stopped) {
      continue;
    }
    score::export_options o;
    o.to = score::export_options::format::labels;
    const score::export_result e =
        score::export_bytes(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()), o, "g.txt");
    ASSERT_EQ(e.status, score::status_ok) << seed << e.diagnostics;
    synth::per_voice<std::int64_t> labelled{};
    std::size_t at = 0;
    // Walks the labels line by line. It counts on a newline closing every line, the last one
    // included, because the next line is taken to start at end + 1.
    while (at < e.output.size()) {
      const std::size_t end = e.output.find('\n', at);
      const std::string_view line = std::string_view(e.output).substr(at, end - at);
      // The class is all that follows the first tab, so it must be the line's last field to match
      // a name below.
      const std::string_view cls = line.substr(line.find('\t') + 1);
      for (const synth::voice v : synth::all_voices) {
        // A label of an unknown class adds to no voice, so a misnamed hit appears as a shortfall
        // in the comparison below.
        labelled[v] += cls == score::label_class[v] ? 1 : 0;
      }
      at = end + 1;
    }
    for (const synth::voice v : synth::all_voices) {
      EXPECT_EQ(labelled[v], r.heard_per_voice[v]) << "seed " << seed << ", " << script::name_of(v);
    }
    ++compared;
  }
  // Without this floor the test could pass by skipping nearly every seed; at least 61 of the 200
  // must really be compared.
  EXPECT_GT(compared, 60);
}

}  // namespace
