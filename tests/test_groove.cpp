// drumwav-groove: the styles' data, the same bytes for a seed (held to
// recorded hashes, so that every platform gives them), different scripts
// for different seeds, every style clean by drumwav-check's own analysis
// at the options' ends, the gain that keeps a loud mix from wrapping, and
// the program against the generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "check/check.h"
#include "check/heard.h"
#include "check/peak.h"
#include "groove/groove.h"
#include "groove/groove_options.h"
#include "groove/styles.h"
#include "run_program.h"
#include "score/hits.h"

namespace {

using testing_support::input;
using testing_support::run;

const std::string exe = DRUMWAV_GROOVE_EXE;

// 64-bit FNV-1a: a hash of the script's bytes to record.
std::uint64_t fnv1a(const std::string& s) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : s) {
    h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  }
  return h;
}

groove::options with(const std::vector<std::pair<std::string, std::string>>& given) {
  groove::options o;
  for (const auto& [name, value] : given) {
    EXPECT_EQ(groove::set_option(o, name, value), "") << name << " " << value;
  }
  return o;
}

std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(GrooveStyles, EveryRowIsOneBarOfValidSteps) {
  std::set<std::string_view> names;
  for (const groove::style& s : groove::styles) {
    SCOPED_TRACE(std::string(s.name));
    EXPECT_TRUE(names.insert(s.name).second) << "named twice";
    EXPECT_NE(groove::find_style(s.name), nullptr);
    EXPECT_FALSE(s.description.empty());
    EXPECT_GT(s.beats, 0);
    EXPECT_EQ(s.steps % s.beats, 0) << "a beat is a whole number of steps";
    EXPECT_TRUE(s.swing == 0 || (s.swing >= 50 && s.swing <= 75));
    EXPECT_TRUE(s.bpm >= 40 && s.bpm <= 300);
    if (s.swing != 0) {
      EXPECT_EQ(s.steps % 2, 0) << "swing moves pairs of steps";
    }
    auto valid_row = [&](std::string_view row, std::string_view extra) {
      EXPECT_TRUE(row.empty() || row.size() == static_cast<std::size_t>(s.steps)) << row;
      EXPECT_EQ(row.find_first_not_of(std::string("123456789.") + std::string(extra)), std::string_view::npos)
          << row;
    };
    bool any = false;
    for (const synth::voice v : synth::all_voices) {
      valid_row(s.bar[v].level, "");
      valid_row(s.bar[v].chance, "*");
      EXPECT_GT(s.length_ms[v], 0);
      any = any || !s.bar[v].level.empty();
    }
    EXPECT_TRUE(any);
    valid_row(s.ghosts, "");
    valid_row(s.lifts, "");
  }
  EXPECT_GE(groove::styles.size(), 12U);
}

// Recorded once: a change of the generator, its styles or the script
// writer changes them, and so does a platform that computes differently.
TEST(Groove, RecordedScriptsAreTheSameBytes) {
  struct recorded {
    std::vector<std::pair<std::string, std::string>> options;
    std::uint64_t hash;
  };
  const std::vector<recorded> cases = {
      {{}, 4755782111341493399ULL},
      {{{"style", "funk"}, {"seed", "7"}}, 10497664950004886613ULL},
      {{{"style", "shuffle"}, {"seed", "18446744073709551615"}, {"bpm", "80-140"}}, 18298719919922980471ULL},
      {{{"style", "metal"}, {"seed", "3"}, {"bpm", "300"}, {"humanize", "30"}, {"fills", "1"}},
       16307929835056197999ULL},
      {{{"style", "six-eight"}, {"seed", "12"}, {"ghosts", "1"}, {"swing", "75"}, {"bars", "5"}},
       11131549000137320327ULL},
  };
  for (const recorded& c : cases) {
    const std::string script = groove::generate(with(c.options));
    EXPECT_EQ(fnv1a(script), c.hash) << script.substr(0, 200);
  }
}

TEST(Groove, DifferentSeedsGiveDifferentScripts) {
  for (const groove::style& s : groove::styles) {
    std::set<std::string> seen;
    for (const char* seed : {"0", "1", "2", "3", "1000", "18446744073709551615"}) {
      EXPECT_TRUE(
          seen.insert(groove::generate(with({{"style", std::string(s.name)}, {"seed", seed}}))).second)
          << s.name << " seed " << seed;
    }
  }
}

// Every style, at its defaults and at the options' ends, as drumwav-check
// sees it: no finding at all (no sample wrapped, nothing cut at the end,
// before the start or past the buffer, nothing silent), every voice line
// heard, ending within the loop, and the loop as long as its bars.
TEST(Groove, EveryStyleIsCleanAtTheEndsOfTheOptions) {
  const std::vector<std::vector<std::pair<std::string, std::string>>> ends = {
      {},
      {{"bpm", "300"}, {"swing", "75"}, {"humanize", "30"}, {"ghosts", "1"}, {"fills", "1"}},
      {{"bpm", "40"}, {"humanize", "30"}, {"fills", "1"}},
      {{"bpm", "299.999"}, {"humanize", "0"}, {"ghosts", "0"}, {"fills", "0"}, {"bars", "1"}},
      {{"bpm", "40-300"}, {"ghosts", "1"}, {"swing", "50"}},
  };
  for (const groove::style& s : groove::styles) {
    for (std::size_t e = 0; e < ends.size(); ++e) {
      for (const char* seed : {"1", "99"}) {
        auto given = ends[e];
        given.emplace_back("style", std::string(s.name));
        given.emplace_back("seed", seed);
        const groove::options o = with(given);
        ASSERT_EQ(groove::too_long(o, ""), "");
        const std::string script = groove::generate(o);
        SCOPED_TRACE(std::string(s.name) + ", options " + std::to_string(e) + ", seed " + seed);
        const check::check_report r = check::check_bytes(script, false);
        for (const check::finding& f : r.findings) {
          ADD_FAILURE() << "line " << f.line << ": " << f.code << ": " << f.message;
        }
        const check::heard h = check::heard_hits(bytes(script));
        const auto lines = static_cast<std::size_t>(std::count(script.begin(), script.end(), '\n'));
        EXPECT_EQ(h.hits.size() + 1, lines) << "every hit heard, after the one len";
        for (const script::hit& hit : h.hits) {
          EXPECT_GE(hit.start, 0);
          EXPECT_LE(hit.start + hit.length, h.steps);
        }
        EXPECT_GT(h.steps, 0);
        EXPECT_LE(h.steps, score::window_samples);
      }
    }
  }
}

// A mix that would wrap at full loudness (every voice at amplitude 1 on
// the same sample, twice over) is scaled until it does not, and no further
// than a step of the search below the edge.
TEST(Groove, ALoudMixIsScaledUntilItDoesNotWrap) {
  std::vector<score::placed_hit> hits;
  for (int k = 0; k < 8; ++k) {
    score::placed_hit h;
    h.start = 4410;
    h.at = {static_cast<score::i128>(h.start) * score::samples_per_ms_den, score::samples_per_ms_num};
    h.length = 8820;
    h.ampl = 1.0;
    h.v = synth::all_voices[static_cast<std::size_t>(k % 4)];
    h.order = static_cast<std::uint32_t>(k);
    hits.push_back(h);
  }
  ASSERT_GT(check::exact_peak(score::script_text(hits, 44100, 1.0)).wrapped, 0) << "the fixture must wrap";
  const std::string script = groove::fitted_script(hits, 44100);
  const check::mix_peak m = check::exact_peak(script);
  EXPECT_EQ(m.wrapped, 0);
  EXPECT_GT(m.peak, 32767 * 9 / 10) << "scaled far more than needed";
}

TEST(Groove, TooManyBarsForTheTempoAreRefused) {
  EXPECT_EQ(groove::too_long(with({{"bars", "12"}, {"bpm", "300"}}), ""), "");
  EXPECT_NE(groove::too_long(with({{"bars", "13"}, {"bpm", "300"}}), ""), "");
  EXPECT_EQ(groove::too_long(with({{"bars", "2"}, {"bpm", "40"}}), "--"),
            "2 bars of rock at 40 bpm last more than the 10 seconds the buffer holds: --bars 1 at most, or a "
            "faster --bpm");
  // The slowest tempo of a range decides: the seed may pick it.
  EXPECT_NE(groove::too_long(with({{"bars", "16"}, {"bpm", "100-300"}}), ""), "");
  // Default bars: as many as fit, up to 4.
  EXPECT_EQ(check::heard_hits(bytes(groove::generate(with({{"style", "one-drop"}})))).steps,
            score::milli_to_samples(3 * 4 * 60'000'000 / 75));
}

// The program writes the generator's bytes, lists the styles, and refuses
// what the table refuses with its text.
TEST(GrooveProgram, WritesTheGeneratorsScript) {
  const auto r =
      run({exe, "--style", "bossa-nova", "--seed=42", "--bpm", "120.5", "--fills", "1"}, input(""));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, groove::generate(
                       with({{"style", "bossa-nova"}, {"seed", "42"}, {"bpm", "120.5"}, {"fills", "1"}})));
  const auto list = run({exe, "--list-styles"}, input(""));
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, groove::style_list());
  for (const groove::style& s : groove::styles) {
    EXPECT_NE(list.out.find(std::string(s.name) + "  "), std::string::npos);
    EXPECT_NE(list.out.find(s.description), std::string::npos);
  }
  const auto help = run({exe, "--help"}, input(""));
  EXPECT_EQ(help.status, 0);
  for (const auto& row : groove::option_rows) {
    EXPECT_NE(help.out.find(row.help[0].usage), std::string::npos) << row.name;
  }
  EXPECT_EQ(run({exe, "--version"}, input("")).out, "drumwav-groove 2.0.0\n");
}

TEST(GrooveProgram, BadCommandLines) {
  const struct {
    std::vector<std::string> args;
    std::string first_line;
  } cases[] = {
      {{"--bars", "0"}, "drumwav-groove: --bars: bad value '0' (1 to 16)"},
      {{"--bpm"}, "drumwav-groove: --bpm needs a value"},
      {{"--tempo", "9"}, "drumwav-groove: unknown option --tempo"},
      {{"beat.txt"},
       "drumwav-groove: no file is read: the options say everything (the script goes to "
       "standard output)"},
      {{"--bpm", "40", "--bars", "3"},
       "drumwav-groove: 3 bars of rock at 40 bpm last more than the 10 "
       "seconds the buffer holds: --bars 1 at most, or a faster --bpm"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto r = run(argv, input(""));
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.first_line + "\nUsage: drumwav-groove [OPTIONS] > groove.txt\n");
  }
}

}  // namespace
