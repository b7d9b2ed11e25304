// drumwav-import run end to end: the command line, exit statuses, what goes
// to standard output and standard error, the examples through drumwav, the
// install, and the wrap warning with --gain fit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "check/check.h"
#include "import_groove.h"
#include "run_program.h"
#include "score/import.h"
#include "script/commands.h"
#include "script/lines.h"

namespace {

using testing_support::input;
using testing_support::input_from;
using testing_support::run;
using testing_support::run_result;
using testing_support::temp_dir;

const std::string exe = DRUMWAV_IMPORT_EXE;
const std::string examples = DRUMWAV_EXAMPLES_DIR;

TEST(ImportCli, BadCommandLines) {
  struct usage_case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<usage_case> cases = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"-x"}, "unknown option -x"},
      {{"--bpm"}, "--bpm needs a value"},
      {{"--bpm", "0"}, "--bpm: bad value '0' (1 to 10000)"},
      {{"--bpm", "12o"}, "--bpm: bad value '12o' (1 to 10000)"},
      {{"--bpm=10001"}, "--bpm: bad value '10001' (1 to 10000)"},
      {{"--meter", "3/5"}, "--meter: bad value '3/5' (1 to 64 beats of 1, 2, 4, 8, 16, 32 or 64)"},
      {{"--meter", "4"}, "--meter: bad value '4' (such as 4/4, 3/4, 7/8)"},
      {{"--map", "HH"}, "--map: bad value 'HH' (LABEL=VOICE or NOTE=VOICE)"},
      {{"--map", "HH=s_tom"}, "--map: unknown voice 's_tom' (s_bd, s_sd, s_hhc or s_hho)"},
      {{"--map", "128=s_bd"}, "--map: bad value '128=s_bd' (MIDI notes are 0 to 127)"},
      {{"--channel", "17"}, "--channel: bad value '17' (1 to 16 or all)"},
      {{"--channel", "0"}, "--channel: bad value '0' (1 to 16 or all)"},
      {{"--length", "s_bd"}, "--length: bad value 's_bd' (VOICE=MS)"},
      {{"--length", "s_bd=-1"}, "--length: bad value 's_bd=-1' (0 to 10000 ms)"},
      {{"--length", "kick=100"}, "--length: unknown voice 'kick' (s_bd, s_sd, s_hhc or s_hho)"},
      {{"--gain", "-1"}, "--gain: bad value '-1' (0 to 1000, or fit)"},
      {{"--gain", "1001"}, "--gain: bad value '1001' (0 to 1000, or fit)"},
      {{"--gain", "1.2.3"}, "--gain: bad value '1.2.3' (0 to 1000, or fit)"},
      {{"--start", "1e3"}, "--start: bad value '1e3' (milliseconds, 0 or more)"},
      {{"--len", "5.0001"}, "--len: bad value '5.0001' (milliseconds, 0 or more)"},
      {{"--from", "wav"}, "--from: bad value 'wav' (tab or midi)"},
      {{"--swing", "49.9"}, "--swing: bad value '49.9' (PERCENT or 8:PERCENT, 50 (straight) to 75)"},
      {{"--swing", "75.001"}, "--swing: bad value '75.001' (PERCENT or 8:PERCENT, 50 (straight) to 75)"},
      {{"--swing", "4:60"}, "--swing: bad value '4:60' (PERCENT or 8:PERCENT, 50 (straight) to 75)"},
      {{"a.tab", "b.tab"}, "one input at a time"},
  };
  for (const usage_case& c : cases) {
    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const run_result r = run(argv, input("BD|x|\n"));
    EXPECT_EQ(r.status, score::status_usage) << c.message;
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_EQ(r.err, "drumwav-import: " + c.message + "\nUsage: drumwav-import [OPTIONS] [FILE]\n");
  }
}

TEST(ImportCli, HelpVersionAndStatuses) {
  const run_result help = run({exe, "--help"}, input(""));
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: drumwav-import [OPTIONS] [FILE]\n"));
  for (const char* option : {"--from", "--bpm", "--meter", "--swing", "--map", "--channel", "--length",
                             "--gain", "--start", "--len", "--help", "--version"}) {
    EXPECT_NE(help.out.find(std::string("  ") + option + " "), std::string::npos) << option;
  }
  const run_result version = run({exe, "--version"}, input(""));
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "drumwav-import 2.0.0\n");

  temp_dir dir;
  const run_result missing = run({exe, dir.file("none.tab")}, input(""));
  EXPECT_EQ(missing.status, score::status_unreadable);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, dir.file("none.tab") + ": error: cannot open: No such file or directory\n");

  const run_result directory = run({exe, dir.path().string()}, input(""));
  EXPECT_EQ(directory.status, score::status_unreadable);
  EXPECT_EQ(directory.out, "");
  EXPECT_NE(directory.err.find(": error: cannot read: Is a directory"), std::string::npos) << directory.err;

  const run_result bad = run({exe}, input("HH|x-| x2\nSD|x-| x3\n"));
  EXPECT_EQ(bad.status, score::status_invalid);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "<stdin>:2: error: repeats its system x3 but line 1 says x2\n");

  const run_result warned = run({exe, "-"}, input("CR|x-|\nBD|x-|\n"));
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(warned.out, "len 2000 0 0\ns_bd 0 300 0.5\n");
  EXPECT_TRUE(warned.err.starts_with("<stdin>:1: warning: crash cymbal line 'CR' has no voice"))
      << warned.err;
}

// Inputs that cannot be read to an end: a closed standard input (which the
// importer once read its own temporary file in place of), a device without
// end, and swing asked of a MIDI file.
TEST(ImportCli, InputsWithoutAnEnd) {
  const run_result closed = run({exe}, testing_support::no_input());
  EXPECT_EQ(closed.status, score::status_unreadable);
  EXPECT_EQ(closed.out, "");
  EXPECT_EQ(closed.err, "<stdin>: error: cannot read: Bad file descriptor\n");

  const run_result zero = run({exe, "/dev/zero"}, input(""));
  EXPECT_EQ(zero.status, score::status_invalid);
  EXPECT_EQ(zero.out, "");
  EXPECT_EQ(zero.err,
            "/dev/zero: error: input from a pipe or device longer than 64 MiB: give it as a file\n");

  const run_result swing = run({exe, "--swing", "60", examples + "/groove.mid"}, input(""));
  EXPECT_EQ(swing.status, score::status_usage);
  EXPECT_EQ(swing.out, "");
  EXPECT_EQ(swing.err, "drumwav-import: --swing applies to tabs only: " + examples +
                           "/groove.mid is a MIDI file, whose notes keep the times they were played at\n");

  // A tab with swing from a pipe, for comparison: accepted.
  const run_result tab = run({exe, "--swing=16:60"}, input("HH|xxxx|\n"));
  EXPECT_EQ(tab.status, 0) << tab.err;
  EXPECT_EQ(tab.out,
            "len 2000 0 0\ns_hhc 0 60 0.5\ns_hhc 500 60 0.5\ns_hhc 1000 60 0.5\ns_hhc 1500 60 0.5\n");
}

// Standard output on a full disk: whatever was to be written (a script of
// a few bytes, one far beyond any stdio buffer, the help, the version), the
// failure is reported with status 3 after the conversion's own messages.
TEST(ImportCli, FullDiskIsAnError) {
  struct write_case {
    std::vector<std::string> args;
    std::string tab;
    std::string what;
  };
  // Five systems of one bar each: 800 hits in the 10-second window.
  std::string long_tab;
  for (int k = 0; k < 5; ++k) {
    long_tab += "HH|" + std::string(128, 'x') + "|\nSD|";
    for (int beat = 0; beat < 32; ++beat) {
      long_tab += "x---";
    }
    long_tab += "|\n\n";
  }
  const std::vector<write_case> cases = {
      {{}, "BD|x-|\n", "the script"},
      {{}, long_tab, "the script"},
      {{"--gain", "9"}, long_tab, "the script"},  // with a warning before it
      {{"--help"}, "", "the help"},
      {{"--version"}, "", "the version"},
  };
  for (const write_case& c : cases) {
    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const run_result free = run(argv, input(c.tab));
    ASSERT_EQ(free.status, 0) << c.what << free.err;
    // The shell gives the program a standard output on which every write
    // fails with ENOSPC.
    std::vector<std::string> full = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full"};
    full.insert(full.end(), argv.begin(), argv.end());
    const run_result r = run(full, input(c.tab));
    EXPECT_EQ(r.status, score::status_unreadable) << c.what << " of " << free.out.size() << " bytes";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, free.err + "drumwav-import: cannot write " + c.what + ": No space left on device\n")
        << free.out.size() << " bytes";
  }
  // The long script is several times stdio's usual 4 KiB buffer: it fails
  // while being copied into the stream, not only at the final flush.
  EXPECT_GT(run({exe}, input(long_tab)).out.size(), 3U * 4096);
}

TEST(ImportCli, OptionsInBothFormsAndForcedKinds) {
  const std::string tab = "BD|x-x-|\n";
  const run_result spaced = run({exe, "--bpm", "60", "--length", "s_bd=100", "--", "-"}, input(tab));
  const run_result joined = run({exe, "--bpm=60", "--length=s_bd=100"}, input(tab));
  EXPECT_EQ(spaced.status, 0) << spaced.err;
  EXPECT_EQ(spaced.out, "len 4000 0 0\ns_bd 0 100 0.5\ns_bd 2000 100 0.5\n");
  EXPECT_EQ(joined.out, spaced.out);

  const run_result midi_as_tab = run({exe, "--from", "tab", examples + "/groove.mid"}, input(""));
  EXPECT_EQ(midi_as_tab.status, score::status_invalid);
  const run_result tab_as_midi = run({exe, "--from", "midi"}, input(tab));
  EXPECT_EQ(tab_as_midi.status, score::status_invalid);
  EXPECT_EQ(tab_as_midi.err,
            "<stdin>: byte 0: error: not a Standard MIDI File: it does not start with MThd\n");
}

// drumwav-import FILE | drumwav OUT.wav on every example; a pipe gives the
// bytes of a file argument.
TEST(ImportCli, ExamplesRenderThroughDrumwav) {
  temp_dir dir;
  for (const char* name : {"rock.tab", "shuffle.tab", "groove.mid"}) {
    const std::string path = examples + "/" + name;
    const run_result r = run({exe, path}, input(""));
    ASSERT_EQ(r.status, 0) << name << r.err;
    EXPECT_EQ(r.err, "") << name;
    const run_result piped = run({exe}, input_from(path));
    EXPECT_EQ(piped.out, r.out) << name;
    const script::numbers len = script::read_numbers(r.out.substr(4));
    const std::string wav = dir.file(std::string(name) + ".wav");
    const run_result d = testing_support::run_drumwav(wav, r.out);
    ASSERT_EQ(d.status, 0) << name;
    const auto bytes = testing_support::read_file(wav);
    ASSERT_TRUE(bytes) << name;
    const std::vector<std::int16_t> samples = testing_support::samples_of(*bytes);
    EXPECT_EQ(static_cast<std::int64_t>(samples.size()), script::ms_to_samples(len.v[0])) << name;
    EXPECT_GT(samples.size(), 44'100U * 9) << name;
    int loud = 0;
    for (const std::int16_t s : samples) {
      loud += (s > 3000 || s < -3000) ? 1 : 0;
    }
    EXPECT_GT(loud, 1000) << name;
  }
}

// The committed example is what the project's own builder writes
// (bench/import_inputs groove examples/groove.mid).
TEST(ImportCli, GrooveExampleIsTheBuildersOutput) {
  EXPECT_EQ(testing_support::read_file(examples + "/groove.mid"), smf::example_groove());
}

score::import_result import_text(const std::string& text, const score::options& o) {
  return score::import_bytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), o,
                             "w.tab");
}

score::import_result import_file(const std::string& bytes, const std::string& name, const score::options& o) {
  return score::import_bytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), o,
                             name);
}

// A MIDI file of one drum track: every note of `notes` on tick `tick` at
// velocity `velocity` (a chord), then one bass drum a quarter note later.
std::string chord_file(const std::vector<int>& notes, std::uint32_t tick, int velocity) {
  smf::track t;
  std::uint32_t delta = tick;
  for (const int n : notes) {
    t.note_on(delta, 10, n, velocity);
    delta = 0;
  }
  t.note_on(480, 10, 36, 90);
  const smf::bytes b = smf::file(0, 480, {t.end()});
  return {b.begin(), b.end()};
}

// The warning's gain keeps every sample of the exact render in range; one
// step up in its fourth significant digit does not; --gain fit prints what
// --gain with that value prints. Tabs, and MIDI chords whose voices share
// their start, length and amplitude, some with a voice of another length
// or a noise voice between them.
TEST(ImportWrap, WarningGivesTheLargestGainAndFitAppliesIt) {
  struct input {
    std::string name;
    std::string bytes;
    std::vector<std::pair<std::string, std::int64_t>> lengths;  // --length, ms/1000
  };
  std::vector<input> inputs = {
      {"w.tab", "BD|X-X-|\nSD|X-X-|\nHH|X-O-|\n", {}},
      {"w.tab", "BD|X|\nSD|X|\nHH|X|\n", {}},
      {"w.tab",
       "HH|xxxxxxxxxxxxxxxx|\nOH|x---x---x---x---|\nBD|o-o-o-o-o-o-o-o-|\nSD|--o---o---o---o-|\n",
       {}},
      {"bd.mid", chord_file(std::vector<int>(300, 36), 0, 100), {}},
      {"bd-late.mid", chord_file(std::vector<int>(120, 36), 960, 127), {{"s_bd", 10'000'000}}},
      {"mixed.mid", chord_file({36, 36, 38, 36, 42, 36, 36, 46, 36, 35, 36}, 240, 127), {{"s_sd", 900'000}}},
  };
  for (const input& in : inputs) {
    score::options o;
    for (const auto& [v, milli] : in.lengths) {
      o.length_milli[static_cast<std::size_t>(script::find_command(v)->voice)] = milli;
    }
    const score::options base = o;
    o.gain = 4;
    const score::import_result loud = import_file(in.bytes, in.name, o);
    ASSERT_EQ(loud.status, 0);
    ASSERT_GT(check::check_bytes(loud.script).wrapped, 0) << in.name;
    const std::string lead = "--gain ";
    const std::size_t at = loud.diagnostics.find("around the 16-bit range; " + lead);
    ASSERT_NE(at, std::string::npos) << loud.diagnostics;
    const std::string wrapped = std::to_string(check::check_bytes(loud.script).wrapped);
    EXPECT_TRUE(loud.diagnostics.starts_with(in.name + ": warning: " + wrapped + " samples wrap"))
        << loud.diagnostics;
    const std::size_t from = loud.diagnostics.find(lead, at) + lead.size();
    const std::string text = loud.diagnostics.substr(from, loud.diagnostics.find(' ', from) - from);

    o.gain = std::strtod(text.c_str(), nullptr);
    const score::import_result fitted = import_file(in.bytes, in.name, o);
    EXPECT_EQ(check::check_bytes(fitted.script).wrapped, 0) << in.name << " " << text;
    EXPECT_EQ(fitted.diagnostics, "") << text;

    // One more in the last digit: at least one step of the fourth
    // significant digit above the fitted gain (trailing zeros are not
    // printed), so it wraps.
    std::string up = text;
    for (std::size_t k = up.size(); k-- > 0;) {
      if (up[k] == '.') {
        continue;
      }
      if (up[k] != '9') {
        ++up[k];
        break;
      }
      up[k] = '0';
      if (k == 0) {
        up.insert(0, 1, '1');
      }
    }
    o.gain = std::strtod(up.c_str(), nullptr);
    EXPECT_GT(check::check_bytes(import_file(in.bytes, in.name, o).script).wrapped, 0)
        << in.name << " " << up;

    score::options fit = base;
    fit.gain = 4;
    fit.gain_fit = true;
    const score::import_result f = import_file(in.bytes, in.name, fit);
    EXPECT_EQ(f.script, fitted.script);
    EXPECT_EQ(f.diagnostics,
              in.name + ": note: --gain fit: gain " + text + " keeps every sample within the 16-bit range\n");
  }
}

TEST(ImportWrap, FitLeavesAPatternThatDoesNotWrap) {
  score::options o;
  o.gain_fit = true;
  const score::import_result r = import_text("BD|x-|\n", o);
  EXPECT_EQ(r.script, "len 2000 0 0\ns_bd 0 300 0.5\n");
  EXPECT_EQ(r.diagnostics, "");
}

}  // namespace
