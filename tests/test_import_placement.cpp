// Exact placement: every hit's printed start, every duration and the len are
// numbers that drumwav, reading them in single precision and converting them
// as it does, maps to floor(44.1 * t) of the exact time t. Checked as
// properties over many tempos, divisions and positions, through the tab and
// MIDI readers and through files written by an independent MIDI writer
// (Python's mido).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "import_smf.h"
#include "run_program.h"
#include "score/hits.h"
#include "score/import.h"
#include "script/commands.h"
#include "script/lines.h"
#include "splitmix.h"

namespace {

using score::i128;

// floor(441 * num / (10 * den)) for num >= 0: the sample of num/den ms.
std::int64_t sample_of(i128 num, i128 den) { return static_cast<std::int64_t>((num * 441) / (den * 10)); }

// The sample drumwav places a number at.
std::int64_t drumwav_sample(std::string_view text) {
  const script::numbers n = script::read_numbers(text);
  EXPECT_EQ(n.count, 1) << text;
  return script::ms_to_samples(n.v[0]);
}

struct line {
  std::string name;
  std::int64_t start = 0;
  std::int64_t length = 0;
  float ampl = 0;
};

// The script as drumwav reads it.
std::vector<line> read_script(const std::string& script) {
  std::vector<line> out;
  std::istringstream s(script);
  for (std::string l; std::getline(s, l);) {
    const std::string text = l + "\n";  // the parsed line's views point into it
    const script::line_class p = script::classify_line(text);
    EXPECT_EQ(p.what, script::line_class::kind::command) << l;
    EXPECT_EQ(p.nums.count, 3) << l;
    out.push_back({std::string(p.name), script::ms_to_samples(p.nums.v[0]),
                   script::ms_to_samples(p.nums.v[1]), p.nums.v[2]});
  }
  return out;
}

score::import_result import_text(const std::string& text, const score::options& o) {
  return score::import_bytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), o,
                             "p");
}

TEST(ImportPlacement, EverySampleCountHasANumber) {
  // Every duration and len the writer can print: 0 to the whole window.
  for (std::int64_t n = 0; n <= score::window_samples; ++n) {
    const std::string t = score::samples_text(n);
    ASSERT_EQ(drumwav_sample(t), n) << t;
  }
}

// A decimal text's exact value as a fraction.
std::pair<i128, i128> exact_decimal(std::string_view t) {
  i128 num = 0;
  i128 den = 1;
  bool point = false;
  for (const char c : t) {
    if (c == '.') {
      point = true;
    } else {
      num = num * 10 + (c - '0');
      den *= point ? 10 : 1;
    }
  }
  return {num, den};
}

TEST(ImportPlacement, ExactTimesOnTheirSample) {
  testing_support::splitmix g{10};
  for (int k = 0; k < 200'000; ++k) {
    const i128 den = 1 + static_cast<i128>(g.next() % (k % 2 == 0 ? 1000 : 100'000'000));
    const i128 num = static_cast<i128>(g.next() % static_cast<std::uint64_t>(den * 10'000));
    const std::string t = score::ms_text({num, den});
    ASSERT_EQ(drumwav_sample(t), sample_of(num, den)) << t;
    // Near the exact time: within two samples (the text may stand for a
    // single just below the time's sample, rounded in its last digit).
    const auto [tn, td] = exact_decimal(t);
    const i128 diff = tn * den - num * td;
    ASSERT_LT((diff < 0 ? -diff : diff) * 441, 20 * td * den) << t;
  }
}

TEST(ImportPlacement, TabStepsOverTempiMetersAndPositions) {
  testing_support::splitmix g{11};
  constexpr std::array<int, 4> units = {2, 4, 8, 16};
  int checked = 0;
  for (int k = 0; k < 400; ++k) {
    score::options o;
    o.bpm_milli = 20'000 + static_cast<std::int64_t>(g.next() % 400'000);
    o.meter_beats = 1 + static_cast<int>(g.next() % 12);
    o.meter_unit = units[g.next() % units.size()];
    o.length_milli = {1000, 1000, 1000, 1000};
    const auto steps = static_cast<std::int64_t>(1 + g.next() % 48);
    const auto bar = static_cast<std::int64_t>(g.next() % 12);
    const auto at = static_cast<std::int64_t>(g.next() % static_cast<std::uint64_t>(steps));
    std::string tab = "BD|";
    for (std::int64_t b = 0; b <= bar; ++b) {
      std::string s(static_cast<std::size_t>(steps), '-');
      if (b == bar) {
        s[static_cast<std::size_t>(at)] = 'x';
      }
      tab += s + "|";
    }
    // (bar + at/steps) bars of 240000 * beats / (unit * bpm) ms; bpm in thousandths.
    const i128 num = static_cast<i128>(bar * steps + at) * 240'000'000 * o.meter_beats;
    const i128 den = static_cast<i128>(steps) * o.meter_unit * *o.bpm_milli;
    const i128 end_num = static_cast<i128>(bar + 1) * 240'000'000 * o.meter_beats;
    const i128 end_den = static_cast<i128>(o.meter_unit) * *o.bpm_milli;
    const score::import_result r = import_text(tab + "\n", o);
    ASSERT_EQ(r.status, 0) << tab;
    const std::vector<line> s = read_script(r.script);
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s[0].start, std::min(sample_of(end_num, end_den), score::window_samples)) << tab;
    if (num < den * 10'000) {
      ASSERT_EQ(s.size(), 2U) << tab;
      EXPECT_EQ(s[1].start, sample_of(num, den)) << tab << "\n" << r.script;
      EXPECT_EQ(s[1].length, 44) << tab;  // floor(44.1 * 1 ms)
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);  // the draw covers the window, not only beyond it
}

struct tempo_event {
  std::int64_t tick;
  std::uint32_t us;
};
struct note_event {
  std::int64_t tick;
  int note;
  int velocity;
};

// The sample of tick under the tempo map, computed step by step in integers.
std::int64_t midi_sample(std::int64_t tick, std::int64_t tpq, std::vector<tempo_event> map) {
  std::stable_sort(map.begin(), map.end(),
                   [](const tempo_event& a, const tempo_event& b) { return a.tick < b.tick; });
  i128 us_times_tpq = 0;  // elapsed time in microseconds, times tpq
  std::int64_t at = 0;
  std::uint32_t us = 500'000;
  for (const tempo_event& t : map) {
    if (t.tick >= tick) {
      break;
    }
    us_times_tpq += static_cast<i128>(t.tick - at) * us;
    at = t.tick;
    us = t.us;
  }
  us_times_tpq += static_cast<i128>(tick - at) * us;
  return sample_of(us_times_tpq, static_cast<i128>(1000) * tpq);
}

struct midi_draw {
  std::int64_t tpq;
  std::vector<tempo_event> tempi;
  std::vector<note_event> notes;
};

midi_draw draw_midi(testing_support::splitmix& g) {
  constexpr std::array<int, 7> notes = {35, 36, 38, 40, 42, 44, 37};  // no open hat: no cuts
  midi_draw d;
  d.tpq = 1 + static_cast<std::int64_t>(g.next() % 1000);
  const int changes = static_cast<int>(g.next() % 4);
  for (int c = 0; c < changes; ++c) {
    d.tempi.push_back({static_cast<std::int64_t>(g.next() % static_cast<std::uint64_t>(d.tpq * 12)),
                       static_cast<std::uint32_t>(150'000 + g.next() % 1'500'000)});
  }
  for (int n = 0; n < 6; ++n) {
    d.notes.push_back({static_cast<std::int64_t>(g.next() % static_cast<std::uint64_t>(d.tpq * 16)),
                       notes[g.next() % notes.size()], 1 + static_cast<int>(g.next() % 127)});
  }
  std::sort(d.notes.begin(), d.notes.end(),
            [](const note_event& a, const note_event& b) { return a.tick < b.tick; });
  return d;
}

// Each drawn note's sample and amplitude against the script, ignoring those
// the exact computation puts beyond the window.
void expect_placed(const midi_draw& d, const std::string& script, const std::string& what) {
  struct expected {
    std::int64_t start;
    float ampl;
  };
  std::vector<expected> want;
  for (const note_event& n : d.notes) {
    const std::int64_t s = midi_sample(n.tick, d.tpq, d.tempi);
    if (s < score::window_samples) {
      want.push_back({s, static_cast<float>(n.velocity / 127.0)});
    }
  }
  std::vector<line> got = read_script(script);
  ASSERT_FALSE(got.empty()) << what;
  got.erase(got.begin());  // len
  ASSERT_EQ(got.size(), want.size()) << what << script;
  std::vector<std::pair<std::int64_t, float>> a;
  std::vector<std::pair<std::int64_t, float>> b;
  for (std::size_t k = 0; k < got.size(); ++k) {
    a.emplace_back(got[k].start, got[k].ampl);
    b.emplace_back(want[k].start, want[k].ampl);
  }
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b) << what << script;
}

TEST(ImportPlacement, MidiTicksOverDivisionsAndTempoMaps) {
  testing_support::splitmix g{12};
  for (int k = 0; k < 400; ++k) {
    const midi_draw d = draw_midi(g);
    smf::track t0;
    std::vector<tempo_event> sorted = d.tempi;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const tempo_event& a, const tempo_event& b) { return a.tick < b.tick; });
    std::int64_t at = 0;
    for (const tempo_event& e : sorted) {
      t0.tempo(static_cast<std::uint32_t>(e.tick - at), e.us);
      at = e.tick;
    }
    smf::track t1;
    at = 0;
    for (const note_event& n : d.notes) {
      t1.note_on(static_cast<std::uint32_t>(n.tick - at), 10, n.note, n.velocity);
      at = n.tick;
    }
    score::options o;
    o.length_milli = {1000, 1000, 1000, 1000};
    o.gain_fit = true;
    const score::import_result r =
        score::import_bytes(smf::file(1, static_cast<unsigned>(d.tpq), {t0.end(), t1.end()}), o, "p.mid");
    ASSERT_EQ(r.status, 0) << r.diagnostics;
    expect_placed(d, r.script, "tpq " + std::to_string(d.tpq));
  }
}

// mido writes the same draws; its encoding (delta times, note-offs as
// velocity 0, track layout) is its own.
constexpr const char* mido_writer = R"(
import sys, mido
out = sys.argv[1]
for k, line in enumerate(sys.stdin.read().split('\n')):
    if not line:
        continue
    tpq, tempi, notes = line.split(';')
    m = mido.MidiFile(type=1, ticks_per_beat=int(tpq))
    tempo_track = mido.MidiTrack()
    events = sorted([tuple(map(int, e.split(':'))) for e in tempi.split()], key=lambda e: e[0])
    at = 0
    for tick, us in events:
        tempo_track.append(mido.MetaMessage('set_tempo', tempo=us, time=tick - at))
        at = tick
    drums = mido.MidiTrack()
    at = 0
    for tick, note, vel in [tuple(map(int, e.split(':'))) for e in notes.split()]:
        drums.append(mido.Message('note_on', channel=9, note=note, velocity=vel, time=tick - at))
        drums.append(mido.Message('note_on', channel=9, note=note, velocity=0, time=0))
        at = tick
    m.tracks.append(tempo_track)
    m.tracks.append(drums)
    m.save('%s/%d.mid' % (out, k))
)";

std::string python_with_mido() {
  for (const char* p : {"/usr/bin/python3", "/usr/local/bin/python3"}) {
    if (std::filesystem::exists(p) &&
        testing_support::run({p, "-c", "import mido"}, testing_support::input("")).status == 0) {
      return p;
    }
  }
  return {};
}

TEST(ImportPlacement, FilesOfAnIndependentWriter) {
  const std::string python = python_with_mido();
  if (python.empty()) {
    GTEST_SKIP() << "Python's mido (Debian's python3-mido) is not installed";
  }
  testing_support::splitmix g{13};
  std::vector<midi_draw> draws;
  std::string params;
  for (int k = 0; k < 150; ++k) {
    draws.push_back(draw_midi(g));
    const midi_draw& d = draws.back();
    params += std::to_string(d.tpq) + ";";
    for (const tempo_event& t : d.tempi) {
      params += std::to_string(t.tick) + ":" + std::to_string(t.us) + " ";
    }
    params += ";";
    for (const note_event& n : d.notes) {
      params +=
          std::to_string(n.tick) + ":" + std::to_string(n.note) + ":" + std::to_string(n.velocity) + " ";
    }
    params += "\n";
  }
  testing_support::temp_dir dir;
  const testing_support::run_result w =
      testing_support::run({python, "-c", mido_writer, dir.path().string()}, testing_support::input(params));
  ASSERT_EQ(w.status, 0) << w.err;
  for (std::size_t k = 0; k < draws.size(); ++k) {
    const std::string path = dir.file(std::to_string(k) + ".mid");
    const auto bytes = testing_support::read_file(path);
    ASSERT_TRUE(bytes) << path;
    score::options o;
    o.length_milli = {1000, 1000, 1000, 1000};
    o.gain_fit = true;
    const score::import_result r = score::import_bytes(*bytes, o, path);
    ASSERT_EQ(r.status, 0) << r.diagnostics;
    expect_placed(draws[k], r.script, path);
  }
}

}  // namespace
