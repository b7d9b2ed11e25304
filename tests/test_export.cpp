// drumwav-export: its MIDI files read back by drumwav-import to the hits the
// script makes heard (fixtures, the examples through both programs,
// generated scripts, the importer's hit cap), the bytes read by an
// independent reader, the division for a tempo, the velocities against the
// importer's mapping, the labels against drumwav's render, and the program's
// command line, statuses and failed writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "import_smf.h"
#include "placed_hits.h"
#include "run_program.h"
#include "score/export.h"
#include "score/import.h"
#include "score/midi.h"
#include "script/commands.h"
#include "script/hits.h"
#include "script/lines.h"
#include "script_gen.h"
#include "synth/state.h"

namespace {

using testing_support::input;
using testing_support::input_from;
using testing_support::run;
using testing_support::run_result;
using testing_support::temp_dir;

const std::string exe = DRUMWAV_EXPORT_EXE;
const std::string import_exe = DRUMWAV_IMPORT_EXE;
const std::string examples = DRUMWAV_EXAMPLES_DIR;

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

check::heard heard_of(std::string_view script_text) { return check::heard_hits(bytes_of(script_text)); }

// A hit as the round trip keeps it: its first sample and its voice.
using key = std::pair<std::int32_t, synth::voice>;

// Of the hits from sample 0 on: a MIDI file has no time before its start.
std::vector<key> keys_of(const std::vector<script::hit>& hits) {
  std::vector<key> k;
  k.reserve(hits.size());
  for (const script::hit& h : hits) {
    if (h.start >= 0) {
      k.emplace_back(h.start, h.voice);
    }
  }
  std::sort(k.begin(), k.end());
  return k;
}

score::export_result export_text(std::string_view script_text, const score::export_options& o = {}) {
  return score::export_bytes(bytes_of(script_text), o, "s.txt");
}

score::import_result import_midi(std::string_view midi, const score::options& o = {}) {
  return score::import_bytes(bytes_of(midi), o, "s.mid");
}

std::vector<std::string> example_scripts() {
  std::vector<std::string> paths;
  for (const auto& e : std::filesystem::directory_iterator(examples)) {
    if (e.path().extension() == ".txt") {
      paths.push_back(e.path().string());
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string file_text(const std::string& path) {
  const auto b = testing_support::read_file(path);
  EXPECT_TRUE(b) << path;
  return b ? std::string(b->begin(), b->end()) : std::string();
}

// --- The round trip ---------------------------------------------------------

// Each fixture shows one way the importer could lose or move a hit: on one
// sample, at the window's edges, an open hat cut by the next hat, hits that
// drumwav does not make heard. The importer's own durations come back (300,
// 200, 60, 400 ms, an open hat cut at the next hat).
TEST(ExportMidi, ImporterReadsBackTheHeardHits) {
  struct round_trip {
    const char* what;
    std::string script;
    std::vector<std::int32_t> lengths;  // the imported hits' lengths, in the importer's order
  };
  const std::vector<round_trip> cases = {
      {"a beat",
       "len 2000 0 0\ns_bd 0 300 1\ns_sd 500 200 0.9\ns_hhc 250 60 0.4\ns_hho 1750 240 0.35\n",
       {13230, 2646, 8820, 17640}},
      {"one voice twice on one sample, in other voices' order",
       "len 1000 0 0\ns_sd 500 200 0.9\ns_bd 500 50 1\ns_sd 500 20 0.2\n",
       {13230, 8820, 8820}},
      {"every voice on one sample",
       "len 1000 0 0\ns_hho 10 9 1\ns_hhc 10 9 1\ns_sd 10 9 1\ns_bd 10 9 1\n",
       {13230, 8820, 2646, 17640}},
      {"an open hat cut by a closed one a sample later",
       "len 1000 0 0\ns_hho 0 500 1\ns_hhc 0.03 10 1\n",
       {1, 2646}},
      {"two open hats, the second cutting the first",
       "len 1000 0 0\ns_hho 0 500 1\ns_hho 100 500 1\n",
       {4410, 17640}},
      {"the buffer's first and last samples",
       "len 10000 0 0\ns_bd 0 10 1\ns_hhc 9999.99 10 1\n",
       {13230, 2646}},
      // The bass drum at the file's last sample adds 0 there (its sine starts
      // at 0): not heard.
      {"hits cleared, beyond the end, before 0, of no samples, at the last sample",
       "s_sd 0 100 1\nlen 500 0 0\ns_bd 499.99 1e9 1\ns_bd 500 10 1\ns_bd -1 10 1\ns_sd 100 0.01 1\n"
       "s_hhc 200 10 1\n",
       {2646}},
      {"amplitudes no velocity gives (amplitude 0 is not heard)",
       "len 1000 0 0\ns_bd 0 10 0\ns_sd 1 10 -3\ns_hhc 2 10 40\n",
       {8820, 2646}},
  };
  for (const round_trip& c : cases) {
    const check::heard h = heard_of(c.script);
    ASSERT_FALSE(h.hits.empty()) << c.what;
    const score::export_result e = export_text(c.script);
    ASSERT_EQ(e.status, score::status_ok) << c.what;
    const score::import_result i = import_midi(e.output);
    ASSERT_EQ(i.status, score::status_ok) << c.what << "\n" << i.diagnostics;
    const check::heard back = heard_of(i.script);
    EXPECT_EQ(keys_of(testing_support::placed_hits(i.script)), keys_of(h.hits)) << c.what << "\n" << i.script;
    std::vector<std::int32_t> lengths;
    for (const script::hit& x : back.hits) {
      lengths.push_back(x.length);
    }
    EXPECT_EQ(lengths, c.lengths) << c.what << "\n" << i.script;
  }
}

// The MIDI file ends its track at the script's length, and the importer
// takes that end back as the length: also where hits ring on past it (their
// notes released at the file's end), where silence follows the last hit, and
// at another tempo.
TEST(ExportMidi, LengthRoundTrips) {
  struct case_ {
    const char* script;
    std::int64_t bpm_milli;  // 0: the default
  };
  const std::vector<case_> cases = {
      {"len 2000 0 0\ns_bd 0 300 1\ns_sd 500 200 0.8\n", 0},
      {"len 1000 0 0\ns_bd 900 300 1\ns_hho 950 400 0.5\n", 0},
      {"len 1500 0 0\ns_hhc 0 60 0.4\n", 97'500},
      {"len 10000 0 0\ns_sd 9999.99 300 1\n", 0},
  };
  for (const case_& c : cases) {
    score::export_options o;
    if (c.bpm_milli != 0) {
      o.bpm_milli = c.bpm_milli;
    }
    const score::export_result e = export_text(c.script, o);
    ASSERT_EQ(e.status, score::status_ok) << c.script << e.diagnostics;
    const score::import_result i = import_midi(e.output);
    ASSERT_EQ(i.status, score::status_ok) << c.script << i.diagnostics;
    EXPECT_EQ(heard_of(i.script).steps, heard_of(c.script).steps) << c.script << "\n" << i.script;
  }
}

// drumwav-export --midi beat.mid < beat.txt && drumwav-import beat.mid, on
// every bundled script, through the programs.
TEST(ExportMidi, ExamplesRoundTripThroughThePrograms) {
  temp_dir dir;
  const std::vector<std::string> scripts = example_scripts();
  ASSERT_GE(scripts.size(), 4U);
  for (const std::string& path : scripts) {
    const std::string mid = dir.file("beat.mid");
    const run_result e = run({exe, "--midi", mid}, input_from(path));
    ASSERT_EQ(e.status, 0) << path << e.err;
    EXPECT_EQ(e.out, "") << path;
    const run_result i = run({import_exe, mid}, input(""));
    ASSERT_EQ(i.status, 0) << path << i.err;
    const check::heard h = heard_of(file_text(path));
    EXPECT_GT(h.hits.size(), 20U) << path;
    EXPECT_EQ(keys_of(testing_support::placed_hits(i.out)), keys_of(h.hits)) << path;
    // The script's own file name is the default: the same bytes.
    const run_result named = run({exe, path}, input(""));
    EXPECT_EQ(named.out, file_text(mid)) << path;
  }
  const run_result layers = run({exe, "--midi", dir.file("l.mid")}, input_from(examples + "/layers.txt"));
  EXPECT_EQ(layers.err,
            "<stdin>: warning: 2 hits are left out, as drumwav makes them unheard: 2 are cleared by a later "
            "len\n");
}

// Generated scripts (every number form, len anywhere, hits far outside, lines
// that stop the run) at several tempi: the importer reads back exactly the
// heard hits whenever the exporter found an exact division, and not when it
// warned that none exists. Scripts that make no hit heard give a file
// without notes, which the importer refuses with its status 2.
TEST(ExportMidi, GeneratedScriptsRoundTrip) {
  const std::vector<std::int64_t> tempi = {0, 120'000, 100'000, 90'000, 137'500, 60'000, 33'333, 4'000};
  score::options short_voices;
  // Lengths do not come back (the importer uses its own); short ones keep its
  // wrap check cheap.
  short_voices.length_milli = {1000, 1000, 1000, 1000};
  int exact = 0;
  int inexact = 0;
  int empty = 0;
  for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
    const std::string s = testing_support::make_script(seed, {seed % 5 == 0});
    const check::heard h = heard_of(s);
    score::export_options o;
    const std::int64_t bpm = tempi[seed % tempi.size()];
    if (bpm != 0) {
      o.bpm_milli = bpm;
    }
    const score::export_result e = export_text(s, o);
    if (h.result == script::outcome::data_missing) {
      EXPECT_EQ(e.status, score::status_invalid) << seed;
      EXPECT_EQ(e.output, "") << seed;
      continue;
    }
    ASSERT_EQ(e.status, score::status_ok) << seed << e.diagnostics;
    const score::import_result i = import_midi(e.output, short_voices);
    if (keys_of(h.hits).empty()) {
      ++empty;
      EXPECT_EQ(i.status, score::status_invalid) << seed;
      EXPECT_EQ(i.diagnostics, "s.mid: error: the file holds no notes\n") << seed;
      continue;
    }
    ASSERT_EQ(i.status, score::status_ok) << seed << "\n" << s << i.diagnostics;
    const bool warned = e.diagnostics.find("no division") != std::string::npos;
    const bool same = keys_of(testing_support::placed_hits(i.script)) == keys_of(h.hits);
    EXPECT_NE(same, warned) << seed << " at " << bpm << "\n" << s << e.diagnostics << i.script;
    ++(warned ? inexact : exact);
  }
  // The property was tried on many scripts of each kind.
  EXPECT_GT(exact, 500);
  EXPECT_GT(inexact, 10);
  EXPECT_GT(empty, 100);
}

// The importer keeps at most score::max_hits hits in its window: a file of
// that many reads back, one more is refused, and the exporter says so.
TEST(ExportMidi, ImportersHitCap) {
  score::options tiny;
  tiny.length_milli = {100, 100, 100, 100};  // 0.1 ms: four samples each
  for (const std::size_t n : {score::max_hits, score::max_hits + 1}) {
    std::string s = "len 10000 0 0\n";
    for (std::size_t k = 0; k < n; ++k) {
      // Four samples apart, quiet closed hats.
      s += "s_hhc " + score::samples_text(static_cast<std::int64_t>(4 * k)) + " 1 0.01\n";
    }
    const score::export_result e = export_text(s);
    ASSERT_EQ(e.status, score::status_ok);
    const score::import_result i = import_midi(e.output, tiny);
    if (n == score::max_hits) {
      EXPECT_EQ(e.diagnostics, "");
      ASSERT_EQ(i.status, score::status_ok) << i.diagnostics;
      EXPECT_EQ(keys_of(testing_support::placed_hits(i.script)), keys_of(heard_of(s).hits));
    } else {
      EXPECT_EQ(e.diagnostics,
                "s.txt: warning: 100001 hits are heard; drumwav-import reads at most 100000 in "
                "its 10-second window and refuses this file\n");
      EXPECT_EQ(i.status, score::status_invalid);
    }
  }
}

// --- The MIDI file ----------------------------------------------------------

TEST(ExportMidi, VelocityIsTheImportersMappingInverted) {
  struct velocity_case {
    float ampl;
    int value;
    bool clamped;
  };
  const std::vector<velocity_case> cases = {
      {1, 127, false},
      {0.5F, 64, false},
      {0.4F, 51, false},
      {0.004F, 1, false},
      {0.0039F, 1, true},
      {0, 1, true},
      {-0.5F, 1, true},
      {1.0039F, 127, false},
      {1.004F, 127, true},
      {40, 127, true},
      {1e38F, 127, true},
      {std::numeric_limits<float>::infinity(), 127, true},
      {std::numeric_limits<float>::quiet_NaN(), 1, true},
  };
  for (const velocity_case& c : cases) {
    const score::velocity v = score::velocity_of(c.ampl);
    EXPECT_EQ(v.value, c.value) << c.ampl;
    EXPECT_EQ(v.clamped, c.clamped) << c.ampl;
  }
  // Every velocity through the importer (a file of the project's own MIDI
  // builder) and back: the amplitude it prints gives the velocity again.
  smf::track t;
  t.tempo(0, 500'000);
  for (int v = 1; v <= score::max_velocity; ++v) {
    t.note_on(v == 1 ? 0 : 100, 10, 38, v);
  }
  t.end();
  const smf::bytes file = smf::file(0, 22'050, {t});
  const score::import_result i = score::import_bytes(file, {}, "v.mid");
  ASSERT_EQ(i.status, score::status_ok) << i.diagnostics;
  const check::heard h = heard_of(i.script);
  ASSERT_EQ(h.hits.size(), static_cast<std::size_t>(score::max_velocity));
  for (int v = 1; v <= score::max_velocity; ++v) {
    const score::velocity back = score::velocity_of(h.hits[static_cast<std::size_t>(v - 1)].ampl);
    EXPECT_EQ(back.value, v);
    EXPECT_FALSE(back.clamped) << v;
  }
  // The notes are the ones the importer reads as each voice.
  for (const synth::voice v : synth::all_voices) {
    synth::voice read{};
    EXPECT_TRUE(score::gm_voice(score::gm_note[v], read));
    EXPECT_EQ(read, v);
  }
}

TEST(ExportMidi, OneWarningForTheClampedAmplitudes) {
  const score::export_result e =
      export_text("len 1000 0 0\ns_bd 0 10 0.5\ns_bd 10 10 0\ns_sd 20 10 3\ns_hhc 5 10 -1\n");
  EXPECT_EQ(
      e.diagnostics,
      "s.txt: warning: 1 hit is left out, as drumwav makes them unheard: 1 adds only values of 0 inside "
      "the file\n"
      "s.txt:4: warning: amplitude 3 is written as velocity 127: a velocity is amplitude x 127 rounded, "
      "within 1 to 127 (2 hits clamped, from this line on)\n");
}

// The division for a tempo: one tick a sample where a whole number of
// samples per quarter fits 15 bits; else ticks just shorter than a sample;
// for slow tempi the finest division that keeps the used starts, or none.
TEST(ExportMidi, DivisionForATempo) {
  struct timing_case {
    std::int64_t bpm_milli;
    std::vector<std::int32_t> starts;
    std::uint32_t us;
    std::uint32_t tpq;
    bool exact;
  };
  std::vector<std::int32_t> run_of_samples(1000);
  for (std::size_t k = 0; k < run_of_samples.size(); ++k) {
    run_of_samples[k] = static_cast<std::int32_t>(k);
  }
  const std::vector<timing_case> cases = {
      {120'000, {}, 500'000, 22'050, true},
      {100'000, {}, 600'000, 26'460, true},
      {150'000, {}, 400'000, 17'640, true},
      {90'000, {}, 666'667, 29'401, true},   // 29400.01 samples per quarter
      {110'000, {}, 545'455, 24'055, true},  // 24054.57
      {10'000'000, {}, 6'000, 265, true},    // 264.6
      // 33075 samples per quarter: at 32767 ticks one sample in 107 has no
      // tick of its own, but these do.
      {80'000, {0, 1, 2, 3}, 750'000, 32'767, true},
      // 44100 samples per quarter: quarter and eighth notes keep their
      // samples at 32767 ticks, sixteenths (5512.5 samples, truncated) at
      // 32766; consecutive samples need a tick no longer than a sample, and
      // so does the sample before a quarter note's (at 440999, 10T ticks
      // fall on sample 441000 and 10T - 1 before 440999).
      {60'000, {0, 22'050, 44'100, 66'150}, 1'000'000, 32'767, true},
      {60'000, {0, 5'512, 11'025, 16'537, 22'050}, 1'000'000, 32'766, true},
      {60'000, {0, 1, 2, 3}, 1'000'000, 32'767, false},
      {60'000, {0, 22'050, 44'100, 440'999}, 1'000'000, 32'767, false},
      // A tick of about 20 samples: 32760 = 15 x 2184 puts one on every
      // second; no division keeps consecutive samples.
      {4'000, {0, 44'100}, 15'000'000, 32'760, true},
      {4'000, run_of_samples, 15'000'000, 32'767, false},
  };
  for (const timing_case& c : cases) {
    const score::midi_timing t = score::choose_timing(c.bpm_milli, c.starts);
    EXPECT_EQ(t.us_per_quarter, c.us) << c.bpm_milli;
    EXPECT_EQ(t.ticks_per_quarter, c.tpq) << c.bpm_milli;
    EXPECT_EQ(t.exact, c.exact) << c.bpm_milli;
    bool all = true;
    for (const std::int32_t s : c.starts) {
      all = all && score::sample_at(score::tick_of(s, t), t) == s;
    }
    EXPECT_EQ(all, c.exact) << c.bpm_milli;
  }
}

std::string python_with_mido() {
  for (const char* p : {"/usr/bin/python3", "/usr/local/bin/python3"}) {
    if (std::filesystem::exists(p) && run({p, "-c", "import mido"}, input("")).status == 0) {
      return p;
    }
  }
  return {};
}

// Prints what an independent reader finds in a file: its type, division and
// length in ticks, then one line per message with its absolute tick.
constexpr const char* mido_reader = R"(
import sys, mido
m = mido.MidiFile(sys.argv[1])
print(m.type, m.ticks_per_beat, len(m.tracks))
at = 0
for msg in m.tracks[0]:
    at += msg.time
    if msg.type == 'set_tempo':
        print(at, 'tempo', msg.tempo)
    elif msg.type in ('note_on', 'note_off'):
        print(at, msg.type, msg.channel, msg.note, msg.velocity)
    elif msg.type == 'end_of_track':
        print(at, 'end')
    else:
        print(at, 'other', msg.type)
)";

// The file's bytes as an independent reader (Python's mido) reads them: the
// header, the tempo, each hit's note-on on its sample and its note-off after
// its length (cut at the buffer's end), note-offs first at a tick, the end of
// the track at the script's length; at --bpm, the same on its ticks.
TEST(ExportMidi, BytesReadByAnIndependentReader) {
  const std::string python = python_with_mido();
  if (python.empty()) {
    GTEST_SKIP() << "Python's mido (Debian's python3-mido) is not installed";
  }
  const std::string s =
      "len 10000 0 0\ns_hho 0 240 0.35\ns_bd 0 300 1\ns_sd 0.03 6.81 0.9\ns_hhc 9999.99 1e9 0.4\n"
      "s_hhc 1000 100 0.2\n";
  temp_dir dir;
  for (const std::int64_t bpm : {std::int64_t{0}, std::int64_t{90'000}}) {
    score::export_options o;
    if (bpm != 0) {
      o.bpm_milli = bpm;
    }
    const score::export_result e = export_text(s, o);
    ASSERT_EQ(e.status, 0) << e.diagnostics;
    const std::string path = dir.file("b.mid");
    testing_support::write_file(path, e.output);
    const run_result r = run({python, "-c", mido_reader, path}, input(""));
    ASSERT_EQ(r.status, 0) << r.err;
    score::midi_timing t;
    if (bpm != 0) {
      const std::vector<std::int32_t> starts = {0, 1, 44'100, 440'999};
      t = score::choose_timing(bpm, starts);
    }
    ASSERT_TRUE(t.exact);
    auto tick = [&t](std::int64_t sample) { return std::to_string(score::tick_of(sample, t)); };
    const std::string expected =
        "0 " + std::to_string(t.ticks_per_quarter) + " 1\n" + "0 tempo " + std::to_string(t.us_per_quarter) +
        "\n"
        "0 note_on 9 36 127\n"
        "0 note_on 9 46 44\n" +
        tick(1) + " note_on 9 38 114\n" + tick(301) + " note_off 9 38 64\n" + tick(10'584) +
        " note_off 9 46 64\n" + tick(13'230) + " note_off 9 36 64\n" + tick(44'100) + " note_on 9 42 25\n" +
        tick(48'510) + " note_off 9 42 64\n" + tick(440'999) + " note_on 9 42 51\n" + tick(441'000) +
        " note_off 9 42 64\n" + tick(441'000) + " end\n";
    // The last hat lasts 10^9 ms: its note ends with the buffer.
    EXPECT_EQ(r.out, expected) << bpm;
  }
}

// --- The labels -------------------------------------------------------------

TEST(ExportLabels, OneLinePerHeardHitInTimeOrder) {
  const std::string s =
      "s_sd 0 100 1\nlen 3000 0 0\ns_hho 1750 240 0.35\ns_sd 500 200 0.9\ns_bd 500 300 1\ns_hhc 0.03 60 "
      "0.4\ns_bd 0 1e9 2.5\ns_sd 500 20 -0.25\ns_bd 3000 10 1\n";
  score::export_options o;
  o.to = score::export_options::format::labels;
  const score::export_result tsv = export_text(s, o);
  EXPECT_EQ(tsv.status, score::status_ok);
  EXPECT_EQ(tsv.output,
            "0.000000\tKD\n0.000023\tHH\n0.500000\tKD\n0.500000\tSD\n0.500000\tSD\n1.750000\tOHH\n");
  EXPECT_EQ(
      tsv.diagnostics,
      "s.txt: warning: 2 hits are left out, as drumwav makes them unheard: 1 is cleared by a later len; 1 "
      "starts outside the output's 0 to 3000 ms\n");
  o.labels = score::export_options::label_format::csv;
  const score::export_result csv = export_text(s, o);
  EXPECT_EQ(csv.output,
            "onset_sample,onset_seconds,voice,amplitude,length_samples\n"
            "0,0.000000,s_bd,2.5,2147483647\n"
            "1,0.000023,s_hhc,0.4,2646\n"
            "22050,0.500000,s_bd,1,13230\n"
            "22050,0.500000,s_sd,0.9,8820\n"
            "22050,0.500000,s_sd,-0.25,882\n"
            "77175,1.750000,s_hho,0.35,10584\n");
  EXPECT_EQ(csv.diagnostics, tsv.diagnostics);
  const score::export_result none = export_text("len 1000 0 0\n", o);
  EXPECT_EQ(none.output, "onset_sample,onset_seconds,voice,amplitude,length_samples\n");
  EXPECT_EQ(none.diagnostics, "s.txt: warning: no hit is heard: the labels are empty\n");
}

// Six decimals name the sample: round(seconds * 44100) gives it back, for
// every sample of the buffer.
TEST(ExportLabels, SecondsNameTheirSample) {
  for (std::int64_t n = 0; n <= synth::capacity; ++n) {
    const std::string t = score::onset_seconds(n);
    ASSERT_EQ(t.size() - t.find('.'), 7U) << n;
    ASSERT_EQ(std::llround(std::strtod(t.c_str(), nullptr) * synth::sample_rate), n) << t;
  }
}

// The renderers of the onset check: drumwav's own, except that on one line
// the voice is rendered at amplitude 0. It still draws its noise, so every
// other voice renders as in the whole script, and the difference of the two
// renders is that one hit.
struct mute_target {
  const script::line_reader* in = nullptr;
  std::int64_t line = 0;
};
mute_target
    mute;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables): renderers are plain functions

template <synth::renderer render>
void muted(synth::render_state& r, std::int32_t start, std::int32_t length, double ampl) {
  render(r, start, length, mute.in->line_number() == mute.line ? 0.0 : ampl);
}

script::command_table muting_table() {
  script::command_table t = script::commands;
  for (script::command& c : t) {
    c.render = c.voice == synth::voice::bd    ? muted<synth::gen_bd>
               : c.voice == synth::voice::sd  ? muted<synth::gen_sd>
               : c.voice == synth::voice::hhc ? muted<synth::gen_hhc>
                                              : muted<synth::gen_hho>;
  }
  return t;
}

// The samples drumwav writes for a script, with the voice of line muted
// (none when 0).
std::vector<std::int16_t> render(std::string_view s, std::int64_t line) {
  const synth::state_ptr st = synth::make_render_state();
  const auto in = std::make_unique<script::line_reader>(bytes_of(s));
  mute = {in.get(), line};
  static const script::command_table table = muting_table();
  EXPECT_EQ(script::read_com(*st, *in, table), script::outcome::done);
  return {st->os.begin(), st->os.begin() + st->steps};
}

struct label_row {
  std::int64_t sample = 0;
  std::string seconds;
  std::string voice;
};

std::vector<label_row> csv_rows(const std::string& csv) {
  std::vector<label_row> rows;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    label_row r;
    std::string f;
    std::getline(fields, f, ',');
    r.sample = std::stoll(f);
    std::getline(fields, r.seconds, ',');
    std::getline(fields, r.voice, ',');
    rows.push_back(r);
  }
  return rows;
}

// Each labelled onset against drumwav's render of the whole script: the
// hit's samples (the render less the render with that hit muted) are all 0
// before the onset; a bass drum's first value is 0 and its second is not;
// any other voice's first value is not 0 unless it is very quiet. The
// examples, and generated scripts whose hits are not too quiet to tell.
TEST(ExportLabels, OnsetsMatchTheRender) {
  std::vector<std::pair<std::string, std::string>> scripts;
  for (const std::string& path : example_scripts()) {
    scripts.emplace_back(path, file_text(path));
  }
  for (std::uint64_t seed = 1; scripts.size() < 800; ++seed) {
    scripts.emplace_back("seed " + std::to_string(seed), testing_support::make_script(seed, {false}));
  }
  score::export_options o;
  o.to = score::export_options::format::labels;
  o.labels = score::export_options::label_format::csv;
  int checked = 0;
  for (const auto& [name, s] : scripts) {
    const score::export_result e = export_text(s, o);
    if (e.status != score::status_ok) {
      continue;  // a line that stops drumwav
    }
    std::vector<script::hit> hits = heard_of(s).hits;
    score::order_for_export(hits);
    const std::vector<label_row> rows = csv_rows(e.output);
    ASSERT_EQ(rows.size(), hits.size()) << name;
    if (hits.empty()) {
      continue;
    }
    const std::vector<std::int16_t> whole = render(s, 0);
    for (std::size_t k = 0; k < hits.size(); ++k) {
      const script::hit& h = hits[k];
      const std::int64_t onset = rows[k].sample;
      ASSERT_EQ(rows[k].voice, script::name_of(h.voice)) << name;
      ASSERT_EQ(std::llround(std::strtod(rows[k].seconds.c_str(), nullptr) * synth::sample_rate), onset);
      const std::vector<std::int16_t> without = render(s, h.line);
      std::int64_t first = -1;
      for (std::size_t j = 0; j < whole.size() && first < 0; ++j) {
        if (whole[j] != without[j]) {
          first = static_cast<std::int64_t>(j);
        }
      }
      if (first < 0) {
        EXPECT_TRUE(std::abs(h.ampl) < 0.05F || std::abs(h.ampl) > 1000) << name << " line " << h.line;
        continue;
      }
      ASSERT_GE(first, onset) << name << " line " << h.line;
      // Neither so quiet that a first value rounds to 0 nor so loud that it
      // saturates at -2^31, whose low 16 bits are 0.
      const bool plain = std::abs(h.ampl) >= 0.05F && std::abs(h.ampl) <= 1000;
      if (h.voice == synth::voice::bd) {
        EXPECT_GT(first, onset) << name << " line " << h.line;
      }
      // A hit that starts before the file first changes its first sample.
      const std::int64_t expected = onset < 0 ? 0 : onset + (h.voice == synth::voice::bd ? 1 : 0);
      if (plain) {
        EXPECT_EQ(first, expected) << name << " line " << h.line << " ampl " << h.ampl;
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 500);
}

}  // namespace

namespace {

// --- The program ------------------------------------------------------------

const std::string usage = "Usage: drumwav-export [--midi OUT.mid | --labels OUT.tsv] [OPTIONS] [SCRIPT]\n";
const std::string beat = "len 1000 0 0\ns_bd 0 300 1\ns_sd 500 200 0.9\n";

TEST(ExportCli, BadCommandLines) {
  struct usage_case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<usage_case> cases = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--midi"}, "--midi needs a value"},
      {{"--midi="}, "--midi: bad value '' (a file name, or - for standard output)"},
      {{"--midi", "a.mid", "--labels", "b.tsv"}, "one output at a time: --midi or --labels, once"},
      {{"--labels", "-", "--labels", "-"}, "one output at a time: --midi or --labels, once"},
      {{"--labels", "-", "--labels-format", "xml"}, "--labels-format: bad value 'xml' (tsv or csv)"},
      {{"--labels-format", "csv"}, "--labels-format goes with --labels"},
      {{"--labels", "-", "--bpm", "100"}, "--bpm goes with --midi"},
      {{"--bpm", "3.999"}, "--bpm: bad value '3.999' (4 to 10000)"},
      {{"--bpm=10000.001"}, "--bpm: bad value '10000.001' (4 to 10000)"},
      {{"--bpm", "1e2"}, "--bpm: bad value '1e2' (4 to 10000)"},
      {{"a.txt", "b.txt"}, "one script at a time"},
  };
  for (const usage_case& c : cases) {
    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const run_result r = run(argv, input(beat));
    EXPECT_EQ(r.status, score::status_usage) << c.message;
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_EQ(r.err, "drumwav-export: " + c.message + "\n" + usage);
  }
}

TEST(ExportCli, HelpVersionAndStatuses) {
  const run_result help = run({exe, "--help"}, input(""));
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with(usage)) << help.out;
  for (const char* option : {"--midi", "--labels", "--labels-format", "--bpm", "--help", "--version"}) {
    EXPECT_NE(help.out.find(std::string("  ") + option + " "), std::string::npos) << option;
  }
  EXPECT_EQ(run({exe, "-h"}, input("")).out, help.out);
  const run_result version = run({exe, "--version"}, input(""));
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "drumwav-export 2.0.0\n");

  temp_dir dir;
  // A line without a space stops drumwav: nothing is written.
  const std::string out = dir.file("x.mid");
  const run_result stopped = run({exe, "--midi", out}, input(beat + "s_hhc 100 60 0.4\nfill\ns_bd 0 1 1\n"));
  EXPECT_EQ(stopped.status, score::status_invalid);
  EXPECT_EQ(
      stopped.err,
      "<stdin>:5: error: this line holds no space: drumwav stops here with \"error : data missing\" and "
      "writes no file, so nothing is exported\n");
  EXPECT_FALSE(std::filesystem::exists(out));

  const run_result missing = run({exe, dir.file("none.txt")}, input(""));
  EXPECT_EQ(missing.status, score::status_unreadable);
  EXPECT_EQ(missing.err, dir.file("none.txt") + ": error: cannot open: No such file or directory\n");
  const run_result directory = run({exe, "--labels", "-", dir.path().string()}, input(""));
  EXPECT_EQ(directory.status, score::status_unreadable);
  EXPECT_EQ(directory.out, "");
  EXPECT_EQ(directory.err, dir.path().string() + ": error: cannot read: Is a directory\n");

  // Results on standard output with "-" or without a file; the same bytes as
  // in a named file.
  const run_result labels = run({exe, "--labels=-", "-"}, input(beat));
  EXPECT_EQ(labels.status, 0);
  EXPECT_EQ(labels.out, "0.000000\tKD\n0.500000\tSD\n");
  EXPECT_EQ(labels.err, "");
  const run_result midi = run({exe}, input(beat));
  ASSERT_EQ(midi.status, 0);
  EXPECT_EQ(midi.out, export_text(beat).output);
  ASSERT_EQ(run({exe, "--midi", out}, input(beat)).status, 0);
  EXPECT_EQ(file_text(out), midi.out);
  EXPECT_EQ(run({exe, "--midi", "-", "--bpm", "100"}, input(beat)).out.substr(12, 2), "\x67\x5C");  // 26460
}

// A named file is written whole or not at all: a failed write (a file-size
// limit, a missing directory) leaves what the path held and no temporary
// file; a device is written in place; a symbolic link's target is replaced
// and keeps its permissions. Standard output on a full disk is an error.
TEST(ExportCli, FailedWritesLeaveNoPartialFile) {
  std::string long_script = "len 10000 0 0\n";
  for (int k = 0; k < 2000; ++k) {
    long_script += "s_hhc " + std::to_string(k * 4) + " 60 0.4\n";
  }
  temp_dir dir;
  const std::string out = dir.file("out.mid");
  testing_support::write_file(out, "old");
  // ulimit -f counts blocks of 512 bytes: the file needs far more.
  const run_result limited =
      run({"/bin/sh", "-c", "ulimit -f 1; exec \"$0\" \"$@\"", exe, "--midi", out}, input(long_script));
  EXPECT_EQ(limited.status, score::status_unreadable);
  EXPECT_EQ(limited.err, "drumwav-export: cannot write " + out + ": File too large\n");
  EXPECT_EQ(file_text(out), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  const run_result no_dir = run({exe, "--labels", dir.file("none/out.tsv")}, input(beat));
  EXPECT_EQ(no_dir.status, score::status_unreadable);
  EXPECT_EQ(no_dir.err,
            "drumwav-export: cannot write " + dir.file("none/out.tsv") + ": No such file or directory\n");

  const run_result device = run({exe, "--midi", "/dev/full"}, input(beat));
  EXPECT_EQ(device.status, score::status_unreadable);
  EXPECT_EQ(device.err, "drumwav-export: cannot write /dev/full: No space left on device\n");

  std::filesystem::permissions(out, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                        std::filesystem::perms::group_read);
  const std::string link = dir.file("link.mid");
  std::filesystem::create_symlink(out, link);
  ASSERT_EQ(run({exe, "--midi", link}, input(long_script)).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(file_text(out), export_text(long_script).output);
  EXPECT_EQ(std::filesystem::status(out).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read);

  struct full_case {
    std::vector<std::string> args;
    std::string script;
    std::string what;
  };
  const std::vector<full_case> cases = {
      {{}, beat, "the MIDI file"},
      {{}, long_script, "the MIDI file"},
      {{"--labels", "-"}, long_script + "s_bd 20000 1 1\n", "the labels"},  // after a warning
      {{"--help"}, "", "the help"},
      {{"--version"}, "", "the version"},
  };
  for (const full_case& c : cases) {
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", exe};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const run_result r = run(argv, input(c.script));
    EXPECT_EQ(r.status, score::status_unreadable) << c.what;
    std::vector<std::string> free = {exe};
    free.insert(free.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(r.err, run(free, input(c.script)).err + "drumwav-export: cannot write " + c.what +
                         ": No space left on device\n");
  }
}

}  // namespace
