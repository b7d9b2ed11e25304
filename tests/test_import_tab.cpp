// drumwav-import's tab reader: staff lines, marks, systems, repeats, tempo
// and meter, the grid drumwav-check draws, and the diagnostics, as tables of
// snippets and the scripts they give.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "check/check.h"
#include "score/import.h"
#include "score/tab.h"
#include "script/lines.h"

namespace {

// Runs the tab in text through the same import_bytes entry the MIDI tests use, under the name
// "t.tab", which is why the expected messages begin with "t.tab:". The span takes text.size()
// bytes and does not stop at a NUL, so the cases with NUL bytes reach the reader whole. The span
// only borrows text, which therefore has to live until the call returns.
score::import_result import_tab(const std::string& text, const score::options& o = {}) {
  return score::import_bytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), o,
                             "t.tab");
}

// Starts from default options for each case, so nothing a row sets can leak into the next row; a
// null set leaves the defaults, 120 bpm in 4/4. The parameter is a plain function pointer, so a
// table row can pass a lambda only if it captures nothing.
score::options with(void (*set)(score::options&)) {
  score::options o;
  if (set != nullptr) {
    set(o);
  }
  return o;
}

// One row of a table: the tab, the options it is read with and the complete output expected. Rows
// are filled by position, so a new field in the middle would shift the existing rows. An empty
// diagnostics string is itself a check: the tab must be read without a word on standard error.
struct tab_case {
  const char* what;
  std::string tab;
  void (*set)(score::options&);
  std::string script;       // expected standard output
  std::string diagnostics;  // expected standard error
};

// Compares whole strings, so the order of hits, the way numbers are printed and the exact wording
// of the messages are all part of the contract. Status 0 is demanded even of rows that expect
// warnings: a warning does not make the import fail. The checks are EXPECT and not ASSERT, so one
// failing row still lets the later rows run, and c.what says which row it was.
void expect_cases(const std::vector<tab_case>& cases) {
  for (const tab_case& c : cases) {
    const score::import_result r = import_tab(c.tab, with(c.set));
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.script, c.script) << c.what;
    EXPECT_EQ(r.diagnostics, c.diagnostics) << c.what;
  }
}

// 120 bpm, 4/4: a bar is 2000 ms; 4 steps are quarters of 500 ms, 8 steps
// eighths of 250 ms, 16 steps sixteenths of 125 ms.
TEST(ImportTab, StaffLinesAndLabels) {
  // The script is ordered by time and, at one time, bass drum before snare before hi-hat, whatever
  // the order of the staff lines. Its len is the end of the last bar, not of the last hit. In the
  // hi-hat row the three spellings count as one label, so each line begins a system of 2000 ms:
  // the x on step 1 of the second line falls at 2000 + 500 = 2500, and the x on step 3 of the
  // third at 4000 + 1500 = 5500.
  expect_cases({
      {"a system of three lines; hits at one time in voice order", "HH|x-x-|\nSD|--o-|\nBD|o---|\n", nullptr,
       "len 2000 0 0\ns_bd 0 300 0.5\ns_hhc 0 60 0.5\ns_sd 1000 200 0.5\ns_hhc 1000 60 0.5\n", ""},
      {"label forms: colon, space, case, long names",
       "sd:|x---|\n  b |-x--|\nKick|--x-|\nSnare :|---x|\nhc|x---|\n", nullptr,
       "len 2000 0 0\ns_sd 0 200 0.5\ns_hhc 0 60 0.5\ns_bd 500 300 0.5\ns_bd 1000 300 0.5\ns_sd 1500 200 "
       "0.5\n",
       ""},
      {"K, KD, S, SN, H labels", "K|x---|\nKD|-x--|\nS|--x-|\nSN|---x|\nH|x---|\n", nullptr,
       "len 2000 0 0\ns_bd 0 300 0.5\ns_hhc 0 60 0.5\ns_bd 500 300 0.5\ns_sd 1000 200 0.5\ns_sd 1500 200 "
       "0.5\n",
       ""},
      {"two bars; double bar lines count once", "BD|x---||x---|\n", nullptr,
       "len 4000 0 0\ns_bd 0 300 0.5\ns_bd 2000 300 0.5\n", ""},
      {"bars of different step counts divide their own bar; one no metre explains is named",
       "BD|x-|x--x|x--|\n", nullptr,
       "len 6000 0 0\ns_bd 0 300 0.5\ns_bd 2000 300 0.5\ns_bd 3500 300 0.5\ns_bd 4000 300 0.5\n",
       "t.tab:1: warning: bar 3 has 3 steps where the bar beside it has 4, and no metre explains 3 steps in "
       "4/4: played as written, its 3 steps dividing the bar\n"},
      {"a trailing text after the last bar line is ignored", "BD|x---| (kick)\n", nullptr,
       "len 2000 0 0\ns_bd 0 300 0.5\n", ""},
      {"CR LF line ends", "BD|x-x-|\r\nSD|-x--|\r\n", nullptr,
       "len 2000 0 0\ns_bd 0 300 0.5\ns_sd 500 200 0.5\ns_bd 1000 300 0.5\n", ""},
      {"a last line without a newline", "BD|--x-|", nullptr, "len 2000 0 0\ns_bd 1000 300 0.5\n", ""},
      {"the hi-hat's written-out labels are one label: each line is the next system; o still opens it",
       "Hi-Hat|x-o-|\nhihat:|-x--|\nHI HAT |---x|\n", nullptr,
       "len 6000 0 0\ns_hhc 0 60 0.5\ns_hho 1000 400 0.5\ns_hhc 2500 60 0.5\ns_hhc 5500 60 0.5\n", ""},
      {"words of a label joined by one separator; a mapped one is played",
       "Floor Tom|x---|\nTom_2|-x--|\nB |--x-|\n",
       [](score::options& o) {
         // The keys are in lower case while the tab writes "Floor Tom" and "Tom_2": a key matches
         // a label written in another case. The separator inside the label stays part of the key,
         // a space in one and an underscore in the other.
         o.label_map = {{"floor tom", score::voice::sd}, {"tom_2", score::voice::bd}};
       },
       "len 2000 0 0\ns_sd 0 200 0.5\ns_bd 500 300 0.5\ns_bd 1000 300 0.5\n", ""},
      {"two separators in a row end the label: a text line", "Hi--Hat|x---|\nBD|x---|\n", nullptr,
       "len 2000 0 0\ns_bd 0 300 0.5\n", ""},
  });
}

// Plain hits are written at 0.5, accents at 0.8 and ghosts at 0.2. The times of the first row show
// how starts are rounded: six steps in 2000 ms put step 1 at 333.333... ms, which is exactly
// sample 14700. The text 333.33 would fall at 14699.85 and so one sample early, hence the expected
// 333.34.
TEST(ImportTab, Marks) {
  // An open hat rings for 400 ms unless a later hat hit comes first. In the row with o, x and O
  // the sixteen steps are 125 ms each, so the x on step 2 shortens the first open hat to 250 ms,
  // while the O at 1000 has no hat hit after it and keeps its 400. The flam's grace hit lies 20 ms
  // before its step, 1000 - 20 = 980, and does not move the main hit.
  expect_cases({
      {"x o hit, X O accent, g ghost", "SD|xoXOg-|\n", nullptr,
       "len 2000 0 0\ns_sd 0 200 0.5\ns_sd 333.34 200 0.5\ns_sd 666.67 200 0.8\ns_sd 1000 200 0.8\n"
       "s_sd 1333.34 200 0.2\n",
       ""},
      {"a flam: a ghost grace hit 20 ms before a normal hit", "SD|--f-|\n", nullptr,
       "len 2000 0 0\ns_sd 980 200 0.2\ns_sd 1000 200 0.5\n", ""},
      {"o and O on a hi-hat line are the open hat; the next hat hit cuts it", "HH|o-x-----O-------|\n",
       nullptr, "len 2000 0 0\ns_hho 0 250 0.5\ns_hhc 250 60 0.5\ns_hho 1000 400 0.8\n", ""},
      {"an open hat is cut by a hit of another hi-hat line too, not by a drum",
       "OH|x-------|\nHH|-x------|\nSD|x-------|\n", nullptr,
       "len 2000 0 0\ns_sd 0 200 0.5\ns_hho 0 250 0.5\ns_hhc 250 60 0.5\n", ""},
      {"open hats starting together are all cut by the next hat hit",
       "HH|o-x-------------|\nOH|x---------------|\n", nullptr,
       "len 2000 0 0\ns_hho 0 250 0.5\ns_hho 0 250 0.5\ns_hhc 250 60 0.5\n", ""},
      {"on a drum line o is a plain hit", "BD|o-O-|\n", nullptr,
       "len 2000 0 0\ns_bd 0 300 0.5\ns_bd 1000 300 0.8\n", ""},
  });
}

// Systems are laid end to end, so a mistake in where one ends shifts everything after it. In the
// first row the text line between BD and SD ends the first system although it contains a bar line
// character; SD therefore starts at 2000 and its second step falls at 3000.
TEST(ImportTab, SystemsRepeatsTempoMeter) {
  // In the row with X3 and x 4 the three BD bars fill 0 to 6000 ms and the four SD bars start at
  // 6000, 8000, 10000 and 12000. The window is 10 seconds and its end is outside it, so the last
  // two hits are dropped and counted in the warning, and len stops at 10000.
  expect_cases({
      {"systems follow each other; other lines are ignored",
       "My song\n\nHH|x-|\nBD|x-|\n\nverse two: lyrics | with bars\nSD|-x|\n", nullptr,
       "len 4000 0 0\ns_bd 0 300 0.5\ns_hhc 0 60 0.5\ns_sd 3000 200 0.5\n", ""},
      {"x2 after a system's last bar repeats it", "BD|x-|\nSD|-x| x2\n", nullptr,
       "len 4000 0 0\ns_bd 0 300 0.5\ns_sd 1000 200 0.5\ns_bd 2000 300 0.5\ns_sd 3000 200 0.5\n", ""},
      {"X3 and x 4 forms", "BD|x-| X3\n\nSD|x| x 4\n", nullptr,
       "len 10000 0 0\ns_bd 0 300 0.5\ns_bd 2000 300 0.5\ns_bd 4000 300 0.5\ns_sd 6000 200 0.5\n"
       "s_sd 8000 200 0.5\n",
       "t.tab: warning: 2 hits lie outside the 10-second window from 0 ms: dropped; choose the window with "
       "--start MS\n"},
      {"a tempo line before the staff", "Tempo: 96\nBD|x-x-|\n", nullptr,
       "len 2500 0 0\ns_bd 0 300 0.5\ns_bd 1250 300 0.5\n", ""},
      {"bpm = N form", "bpm = 60\nBD|-x|\n", nullptr, "len 4000 0 0\ns_bd 2000 300 0.5\n", ""},
      {"--bpm wins over the tab's tempo line, and says so", "Tempo: 96\nBD|-x|\n",
       [](score::options& o) { o.bpm_milli = 240'000; }, "len 1000 0 0\ns_bd 500 300 0.5\n",
       "t.tab: note: --bpm 240 overrides the tab's tempo (96 bpm on line 1)\n"},
      {"a tempo line after the first staff is ignored", "BD|-x|\nTempo: 60\nBD|-x|\n", nullptr,
       "len 4000 0 0\ns_bd 1000 300 0.5\ns_bd 3000 300 0.5\n",
       "t.tab:2: warning: a tempo line after the first staff line is ignored: the whole tab plays at one "
       "tempo\n"},
      {"3/4: a bar of three quarters", "BD|x-x|x--|\n", [](score::options& o) { o.meter_beats = 3; },
       "len 3000 0 0\ns_bd 0 300 0.5\ns_bd 1000 300 0.5\n"
       "s_bd 1500 300 0.5\n",
       ""},
      {"12 steps in 4/4 are triplet eighths", "HH|x--x--|\n", nullptr,
       "len 2000 0 0\ns_hhc 0 60 0.5\ns_hhc 1000 60 0.5\n", ""},
      {"7/8 at 140 bpm", "BD|x------|\n",
       [](score::options& o) {
         // Tempo is held in thousandths of a bpm, so 140'000 is 140 bpm. The tempo counts quarters
         // even when the meter's unit is an eighth: a quarter lasts 60000 / 140 = 428.57 ms, an
         // eighth half of that, and seven eighths make the expected len of 1500.
         o.meter_beats = 7;
         o.meter_unit = 8;
         o.bpm_milli = 140'000;
       },
       "len 1500 0 0\ns_bd 0 300 0.5\n", ""},
  });
}

// The options carry times as integers in thousandths of a millisecond: 123'456 is 123.456 ms and
// 5'000'000 is 5000 ms. A printed time need not repeat those digits, it only has to name the same
// sample: 123.456 ms is sample 5444.4 and the printed 123.45 is 5444.1, both 5444 after rounding
// down.
TEST(ImportTab, OptionsShapeTheScript) {
  // With a start of 5000 ms, x4 of two hits a bar gives hits at 0, 1000 and so on to 7000; the
  // five before 5000 are dropped, the rest are moved back by 5000, and len is 8000 - 5000 = 3000.
  // The gain multiplies every kind of hit and is not capped at full amplitude: an accent of 0.8 at
  // gain 1.5 is written as 1.2.
  expect_cases({
      {"--map a label to a voice", "CR|x-|\nT1|-x|\n",
       [](score::options& o) {
         o.label_map = {{"cr", score::voice::hho}, {"t1", score::voice::sd}};
       },
       "len 2000 0 0\ns_hho 0 400 0.5\ns_sd 1000 200 0.5\n", ""},
      {"--map over a built-in label", "HH|x-|\n",
       [](score::options& o) {
         // The caller's map is consulted ahead of the built-in labels. The line then takes over
         // the new voice entirely: HH comes out as s_sd with the snare's length of 200, not the
         // hat's 60.
         o.label_map = {{"hh", score::voice::sd}};
       },
       "len 2000 0 0\ns_sd 0 200 0.5\n", ""},
      {"--length", "SD|x|\n", [](score::options& o) { o.length_milli[1] = 123'456; },
       "len 2000 0 0\ns_sd 0 123.45 0.5\n", ""},
      {"--gain", "SD|xX|\n", [](score::options& o) { o.gain = 1.5; },
       "len 2000 0 0\ns_sd 0 200 0.75\ns_sd 1000 200 1.2\n", ""},
      {"--len", "SD|x|\n", [](score::options& o) { o.len_milli = 750'500; },
       "len 750.5 0 0\ns_sd 0 200 0.5\n", ""},
      {"--start picks a later window; the hits before it are dropped", "BD|x-x-| x4\n",
       [](score::options& o) { o.start_milli = 5'000'000; },
       "len 3000 0 0\ns_bd 0 300 0.5\ns_bd 1000 300 0.5\ns_bd 2000 300 0.5\n",
       "t.tab: warning: 5 hits lie outside the 10-second window from 5000 ms: dropped; choose the window "
       "with "
       "--start MS\n"},
      {"a fractional --start", "BD|x-x-|\n", [](score::options& o) { o.start_milli = 250'125; },
       "len 1749.87 0 0\ns_bd 749.88 300 0.5\n",
       "t.tab: warning: 1 hit lies outside the 10-second window from 250.125 ms: dropped; choose the window "
       "with "
       "--start MS\n"},
  });
}

// A line that cannot be played costs a warning and nothing else: the other lines keep their times
// and the status stays 0. The message names the instrument where the reader knows the label, as
// with CR and FT, and otherwise quotes the label alone, as with Cb.
TEST(ImportTab, WarningsSkipWhatHasNoVoice) {
  // The label 'Floor Tom' holds a blank, so the suggested argument is quoted to survive the shell
  // as one word; Crash-2 needs no quotes. A skipped line does not stretch its system either: RD
  // has two bars and BD one, and len remains 2000. In x?y- both ? and y are read as rests, but
  // only the first is reported, one warning a line.
  expect_cases({
      {"instruments without a voice, one warning per line", "CR|x-|\nBD|x-|\nFT|-x|\nCb|xx|\n", nullptr,
       "len 2000 0 0\ns_bd 0 300 0.5\n",
       "t.tab:1: warning: crash cymbal line 'CR' has no voice: skipped; map it with --map CR=VOICE (s_bd, "
       "s_sd, "
       "s_hhc or s_hho)\n"
       "t.tab:3: warning: floor tom line 'FT' has no voice: skipped; map it with --map FT=VOICE (s_bd, s_sd, "
       "s_hhc "
       "or s_hho)\n"
       "t.tab:4: warning: label 'Cb' has no voice: skipped; map it with --map Cb=VOICE (s_bd, s_sd, s_hhc or "
       "s_hho)\n"},
      {"a label of words: its warning quotes the --map argument for the shell",
       "Floor Tom|x-|\nCrash-2 |x-|\nRide:|x-|\nBD|x-|\n", nullptr, "len 2000 0 0\ns_bd 0 300 0.5\n",
       "t.tab:1: warning: floor tom line 'Floor Tom' has no voice: skipped; map it with --map 'Floor "
       "Tom=VOICE' "
       "(s_bd, s_sd, s_hhc or s_hho)\n"
       "t.tab:2: warning: label 'Crash-2' has no voice: skipped; map it with --map Crash-2=VOICE (s_bd, "
       "s_sd, "
       "s_hhc or s_hho)\n"
       "t.tab:3: warning: ride cymbal line 'Ride' has no voice: skipped; map it with --map Ride=VOICE (s_bd, "
       "s_sd, s_hhc or s_hho)\n"},
      {"a skipped line's bars need not agree", "RD|x-x-|x-x-|\nBD|x---|\n", nullptr,
       "len 2000 0 0\ns_bd 0 300 0.5\n",
       "t.tab:1: warning: ride cymbal line 'RD' has no voice: skipped; map it with --map RD=VOICE (s_bd, "
       "s_sd, "
       "s_hhc or s_hho)\n"},
      {"an unknown mark, one warning per line", "SD|x?y-|\n", nullptr, "len 2000 0 0\ns_sd 0 200 0.5\n",
       "t.tab:1: warning: unknown mark '?' read as a rest (marks: - x o X O g f d 1-9, (x) a ghost note)\n"},
  });
}

// Errors differ from warnings in that no output is given at all: the status is status_invalid and
// the script is empty, so a caller piping the output onwards never gets half a tab. The message
// begins with the line at fault, or with the file name alone when no single line is to blame.
TEST(ImportTab, ErrorsNameTheLine) {
  struct error_case {
    const char* what;
    std::string tab;
    std::string diagnostics;
  };
  // The binary row gives its length, 20, because a literal with NUL bytes would otherwise be cut
  // at the first one. Its "\x7f" stands in a literal of its own since a hex escape takes in every
  // hex digit that follows and would swallow the E of ELF. The x9999 row uses the highest count
  // allowed, so it is refused for the unrolled size: even one bar repeated 9999 times is beyond
  // 8192. The last row is four bytes over the line limit, for "BD|" and the closing bar line.
  const std::vector<error_case> cases = {
      {"repeats disagree", "HH|x-| x2\nSD|x-| x3\n",
       "t.tab:2: error: repeats its system x3 but line 1 says x2\n"},
      {"a repeat count out of range", "HH|x-| x0\n",
       "t.tab:1: error: repeat count out of range (x1 to x9999)\n"},
      {"no staff at all", "just\nsome text\n",
       "t.tab: error: no drum staff found: a staff line looks like \"HH|x-x-x-x-|\"\n"},
      {"an empty input", "",
       "t.tab: error: no drum staff found: a staff line looks like \"HH|x-x-x-x-|\" (the input is empty)\n"},
      {"a binary input",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0>\0",
                   20),
       "t.tab: error: no drum staff found: a staff line looks like \"HH|x-x-x-x-|\" (the input holds NUL "
       "bytes: "
       "it is no text)\n"},
      {"repeat signs that unroll past a pass's bound", "BD|:x|x|x|x|x|x|x|x|x|x:| x9999\n",
       "t.tab:1: error: a system of more than 8192 bars or 4194304 steps a pass, its repeat signs "
       "unrolled\n"},
      {"a repeat line out of range", "| == x0 == |\nBD|x|\n",
       "t.tab:1: error: repeat count out of range (x1 to x9999)\n"},
      {"a staff line longer than the limit", "BD|" + std::string(score::max_line_bytes, '-') + "|\n",
       "t.tab:1: error: staff line longer than 65536 bytes\n"},
  };
  // These rows use the default options, so each error has to come from the text alone.
  for (const error_case& c : cases) {
    const score::import_result r = import_tab(c.tab);
    EXPECT_EQ(r.status, score::status_invalid) << c.what;
    EXPECT_EQ(r.script, "") << c.what;
    EXPECT_EQ(r.diagnostics, c.diagnostics) << c.what;
  }
}

TEST(ImportTab, TooManyHitsInTheWindowIsAnError) {
  // At 10000 bpm a 4/4 bar lasts 24 ms: two systems of 200 bars of 128
  // steps on two lines put 102,400 hits in the first 9.6 seconds.
  std::string bars;
  // The tab has to stay under the other limits, or a different error would come first: a line is 3
  // + 200 * 129 = 25,803 bytes, below 65,536, and a system has 200 bars, below 8192. Longer bars
  // or more of them need that sum done again.
  for (int k = 0; k < 200; ++k) {
    bars += std::string(128, 'x') + "|";
  }
  // Written twice in a row, the second BD label repeats one the system already has and so begins a
  // new system. The two therefore follow each other in time, 4.8 seconds each, and all their hits
  // lie inside the window; hits beyond it would be dropped with a warning and not count towards
  // the limit.
  const std::string system = "BD|" + bars + "\nSD|" + bars + "\n\n";
  score::options o;
  o.bpm_milli = 10'000'000;
  const score::import_result r = import_tab(system + system, o);
  EXPECT_EQ(r.status, score::status_invalid);
  EXPECT_EQ(r.script, "");
  EXPECT_EQ(r.diagnostics,
            "t.tab: error: more than 100000 hits fall in the 10-second window; choose a later window with "
            "--start or "
            "thin the input\n");
}

TEST(ImportTab, GridRowsAndLegends) {
  // Four columns as a grid draws them, without bar lines and under a time ruler that must be
  // passed over as text. The row names decide the voice here: an o on the s_hhc row is a closed
  // hat at 0.5, whereas o on a tab's HH line opens the hat. The marks are read back as 1 for #,
  // 0.8 for O, 0.5 for o and 0.2 for a dot.
  const std::string rows =
      "       0s\n"
      "s_bd   #--.\n"
      "s_sd   --O-\n"
      "s_hhc  o-o-\n"
      "s_hho  ---o\n";
  // The legend sets the width of a column. At 1/3 beat and 90 bpm it is 60000 / (90 * 3) =
  // 222.222... ms, so column 2 starts at 444.45 and not at twice the rounded 222.22 printed in the
  // legend; using the printed figure would drift further with each column. Where the legend is
  // absent or refused, columns are 125 ms and four of them make a len of 500.
  expect_cases({
      {"the old legend: 125 ms columns; marks as the grid draws them",
       rows + "       one column = 125 ms; amplitude . below 0.3, o below 0.6, O below 1, # 1 or more\n"
              "t.txt: summary: ...\n",
       nullptr,
       "len 500 0 0\ns_bd 0 300 1\ns_hhc 0 60 0.5\ns_sd 250 200 0.8\ns_hhc 250 60 0.5\ns_bd 375 300 0.2\n"
       "s_hho 375 400 0.5\n",
       ""},
      {"the new legend: the column is exactly 60000 / (N * K) ms",
       rows + "       one column = 1/3 beat at 90 bpm (222.22 ms); amplitude . below 0.3, o below 0.6, O "
              "below 1, "
              "# 1 or more\n",
       nullptr,
       "len 888.9 0 0\ns_bd 0 300 1\ns_hhc 0 60 0.5\ns_sd 444.45 200 0.8\ns_hhc 444.45 60 0.5\n"
       "s_bd 666.67 300 0.2\ns_hho 666.67 400 0.5\n",
       ""},
      {"a legend drumwav-check never draws (K above 1024) is no legend: 125 ms",
       rows + "       one column = 1/2048 beat at 120 bpm (0.24 ms); amplitude\n", nullptr,
       "len 500 0 0\ns_bd 0 300 1\ns_hhc 0 60 0.5\ns_sd 250 200 0.8\ns_hhc 250 60 0.5\ns_bd 375 300 0.2\n"
       "s_hho 375 400 0.5\n",
       ""},
      {"no legend: 125 ms", rows, nullptr,
       "len 500 0 0\ns_bd 0 300 1\ns_hhc 0 60 0.5\ns_sd 250 200 0.8\ns_hhc 250 60 0.5\ns_bd 375 300 0.2\n"
       "s_hho 375 400 0.5\n",
       ""},
  });
}

// drumwav-check --grid X | drumwav-import | drumwav-check --grid draws the
// grid of X again, for the examples and for the grid's every mark.
TEST(ImportTab, GridRoundTrip) {
  // Scripts from two sources are collected and then treated alike: the .tab examples have to be
  // imported first, the .txt examples are scripts already.
  std::vector<std::string> scripts;
  for (const char* name : {"rock.tab", "shuffle.tab"}) {
    std::ifstream f(std::string(DRUMWAV_EXAMPLES_DIR) + "/" + name, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty()) << name;
    scripts.push_back(import_tab(text).script);
  }
  // A file that cannot be opened yields an empty string here without complaint; the check for an
  // empty script in the loop below is what turns that into a failure.
  for (const char* name : {"rock.txt", "breakbeat.txt", "fill.txt", "layers.txt"}) {
    std::ifstream f(std::string(DRUMWAV_EXAMPLES_DIR) + "/" + name, std::ios::binary);
    scripts.emplace_back((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  // The amplitudes fall one in each band of the grid's legend: 0.1 is below 0.3, 0.35 below 0.6,
  // 0.7 below 1 and 1.3 is above, so each of the four marks is drawn. The hit at 999 lies one
  // millisecond before the end of len, to try the grid's last column.
  scripts.push_back(
      "len 1000 0 0\ns_bd 0 300 0.1\ns_sd 125 200 0.35\ns_hhc 250 60 0.7\ns_hho 375 400 1.3\ns_bd 999 100 "
      "0.6\n");
  for (const std::string& s : scripts) {
    ASSERT_FALSE(s.empty());
    const std::string grid = check::format_report(check::check_bytes(s), "x.txt", true);
    const score::import_result back = import_tab(grid);
    ASSERT_EQ(back.status, 0) << grid << back.diagnostics;
    // The grids are compared and not the scripts, because drawing loses detail: a hit at 0.1 is
    // drawn as a dot and read back as 0.2. What must survive is the drawing, and both amplitudes
    // give the same mark.
    EXPECT_EQ(check::format_grid(check::check_bytes(back.script)), check::format_grid(check::check_bytes(s)))
        << s;
  }
}

}  // namespace

namespace {

// A form's import: converted, to the plain form's script, with the
// diagnostics expected.
void expect_form(const char* what, const score::import_result& form, const std::string& script,
                 const std::string& diagnostics) {
  // The form's own diagnostics are added to the failure text, since a refused form has an empty
  // script and the message is then the only clue to the reason.
  EXPECT_EQ(form.status, 0) << what << "\n" << form.diagnostics;
  EXPECT_EQ(form.script, script) << what;
  EXPECT_EQ(form.diagnostics, diagnostics) << what;
  // A refused tab also returns an empty script, so if the form and its plain twin were both
  // refused the comparison above would hold for two empty strings. This check keeps such a row
  // from passing.
  EXPECT_FALSE(form.script.empty()) << what;
}

// Tabs in the forms people write them, each beside the same music written
// plainly (one system of piped lines, no blank lines, no decorations): both
// give the same script and the same messages.
TEST(ImportTabForms, ReadAsTheirPlainForm) {
  // Unlike in tab_case, set describes the plain side: it hands the plain tab as options what the
  // form states in its own text. Rows whose text has no such line leave it out and get null.
  struct form_case {
    const char* what;
    std::string tab;
    std::string plain;
    void (*set)(score::options&) = nullptr;
  };
  const std::string plain = "HH|x-x-x-x-|\nSD|--o---o-|\nBD|o---o---|\n";
  // A line holding only ~ in a plain tab is a text line that ends the system above it. Blank lines
  // cannot do that, as the first rows show, and without the ~ a BD line followed by an SD line
  // would be played together and not one after the other. Where labels repeat, the repetition
  // alone would start the next system.
  const std::vector<form_case> cases = {
      {"blank lines inside a system", "HH|x-x-x-x-|\n\nSD|--o---o-|\n\n\nBD|o---o---|\n", plain},
      {"a repeated label starts the next system, blank lines or not",
       "HH|x-x-|\n\nSD|--o-|\nHH|x-x-|\n\n\nSD|o---|\n", "HH|x-x-|\nSD|--o-|\n\nHH|x-x-|\nSD|o---|\n"},
      {"carriage returns alone end lines", "HH|x-x-x-x-|\rSD|--o---o-|\rBD|o---o---|\r", plain},
      {"CR LF split across nothing special", "HH|x-x-x-x-|\r\nSD|--o---o-|\r\n\r\nBD|o---o---|", plain},
      {"staff lines without pipes", "HH x-x-x-x-\nSD   --o---o-\nBD:o---o---\n", plain},
      {"a label then a slash", "Hat/x-x-x-x-\nSnare/--o---o-\nKick/o---o---\n", plain},
      {"pipes only between bars", "HH x-x-x-x-|x-x-x-x-|\nBD o-------|o-------|\n",
       "HH|x-x-x-x-|x-x-x-x-|\nBD|o-------|o-------|\n"},
      {"a space just inside a bar's pipes is padding", "HH| x-x-x-x- |\nSD|  --o---o-|\nBD |o---o--- |\n",
       plain},
      {"the bass drum's spellings", "Bass|o---|\nBass Drum|-o--|\nKick Drum|--o-|\nK|---o|\n",
       "BD|o---|\nB|-o--|\nKick|--o-|\nKD|---o|\n"},
      {"the snare's and the hats' spellings: distinct labels, one system",
       "Snare Drum|o---|\nS|-o--|\nHi-Hat|x---|\nHat|-x--|\nHHC|--x-|\nH|---x|\n", "SD|oo--|\nHH|xxxx|\n"},
      {"open hi-hat lines", "OH|x---|\n\nOHH|-x--|\n\nHHO|--x-|\n", "OH|xxx-|\n"},
      {"a hi-hat foot line is the closed hat, o a chick too", "HF|x-o-|\nSD|-x--|\n\nhi-hat foot|x---|\n",
       "HH|x-x-|\nSD|-x--|\nH|x---|\n"},
      {"legends, counts and section names are silent text",
       "B - Bass Drum\nS = snare\nx = hit\no : open\nCount: 1 + 2 + 3 + 4 +\n"
       "Verse\n  |1 2 3 4 |\nCount |1 + 2 + 3 + 4 + |\n    1   2   3   "
       "4\nHH|x-x-x-x-|\nSD|--o---o-|\nBD|o---o---|\nChorus | Bridge\n",
       plain},
      {"a legend naming a label's instrument maps it",
       "Gk - kick drum\nSn = snare\nGk|o---o---|\nSn|--o---o-|\n", "BD|o---o---|\nSD|--o---o-|\n"},
      {"a legend at the end maps the lines above it", "Gk|o---o---|\n\nGk: Bass drum\n", "BD|o---o---|\n"},
      {"x2 after a system", plain.substr(0, plain.size() - 1) + " x2\n", plain + "\n" + plain},
      {"(x2), x 2, 2x, 4x, repeat 4x after a system's lines",
       "BD|o---| (x2)\n\nSD|o---| x 2\n\nHH|x---| 2x\n\nBD|-o--|\nrepeat 3x\n",
       "BD|o---|\n~\nBD|o---|\n~\nSD|o---|\n~\nSD|o---|\n~\nHH|x---|\n~\nHH|x---|\n~\nBD|-o--|\n~\nBD|-o--|"
       "\n~\n"
       "BD|-o--|\n"},
      {"a repeat on a line of its own above a system", "BD|o---|\n\n| ==== 2x ==== |\nSD|o---|\n",
       "BD|o---|\n~\nSD|o---|\n~\nSD|o---|\n"},
      {"|: :| repeat signs, twice or as counted", "BD|o---|:-o--:|--o-|\nVerse 2\nSD|:o---:| x3\n",
       "BD|o---|-o--|-o--|--o-|\nVerse 2\nSD|o---|o---|o---|\n"},
      {"tempo lines in their forms", "Tempo: 100 BPM\nBD|o-o-|\n", "BD|o-o-|\n",
       [](score::options& o) { o.bpm_milli = 100'000; }},
      {"(134 BPM) in a title", "My groove (134 BPM)\nBD|o-o-|\n", "BD|o-o-|\n",
       [](score::options& o) { o.bpm_milli = 134'000; }},
      {"BPM: 134", "BPM: 134\nBD|o-o-|\n", "BD|o-o-|\n", [](score::options& o) { o.bpm_milli = 134'000; }},
      {"q=134", "q=134\nBD|o-o-|\n", "BD|o-o-|\n", [](score::options& o) { o.bpm_milli = 134'000; }},
      {"a quarter note sign in UTF-8", "\xE2\x99\xA9 = 134\nBD|o-o-|\n", "BD|o-o-|\n",
       [](score::options& o) { o.bpm_milli = 134'000; }},
      {"100 bpm", "100 bpm\nBD|o-o-|\n", "BD|o-o-|\n", [](score::options& o) { o.bpm_milli = 100'000; }},
      {"Time: 3/4", "Time: 3/4\nHH|x-x-x-|\n", "HH|x-x-x-|\n", [](score::options& o) { o.meter_beats = 3; }},
      {"Time signature: 6/8", "Time signature: 6/8\nHH|x-x-x-x-x-x-|\n", "HH|x-x-x-x-x-x-|\n",
       [](score::options& o) {
         o.meter_beats = 6;
         o.meter_unit = 8;
       }},
      {"a lone 3/4 from the next system on", "HH|x---|\n3/4\nHH|x-x-x-|\n", "HH|x---|\n\nHH|x-x-x-|\n",
       [](score::options& o) { o.meter_beats = 3; }},
      {"Swing: 60%", "Swing: 60%\nHH|xxxxxxxx|\n", "HH|xxxxxxxx|\n",
       [](score::options& o) { o.swing_milli = 60'000; }},
      {"swing 8:66.7", "swing 8:66.7\nHH|xxxxxxxx|\n", "HH|xxxxxxxx|\n",
       [](score::options& o) {
         // The swing is kept in thousandths of a percent, so 66'700 is 66.7%. The unit is set too
         // because this form names it with 8:, while "Swing: 60%" above leaves the default unit in
         // place.
         o.swing_milli = 66'700;
         o.swing_unit = 8;
       }},
  };
  for (const form_case& c : cases) {
    // The plain form gets the tab's tempo, meter or swing as options, which
    // the form gives in its text. Meter and swing lines apply from the next
    // system on, so the plain form's first system starts in 4/4 when the
    // form's does.
    const score::import_result form = import_tab(c.tab);
    // Only the plain tab receives these options; the form was imported with the defaults just
    // above. If the form also got them, its tempo, meter or swing line could go unread and the row
    // would still pass.
    score::options o;
    // The row is picked out by its description, here and again below, so rewording that
    // description in the table without changing both places would give its plain tab 3/4 from the
    // first bar.
    if (c.set != nullptr && std::string(c.what) != "a lone 3/4 from the next system on") {
      c.set(o);
    }
    score::import_result expected = import_tab(c.plain, o);
    // Options cannot express a meter that changes midway, so the script is written out: one 4/4
    // bar of 2000 ms, then a 3/4 bar of 1500 whose six steps are 250 ms each, with hits at 2000,
    // 2500 and 3000 and a len of 3500. The diagnostics expected still come from the plain import.
    if (std::string(c.what) == "a lone 3/4 from the next system on") {
      // 4/4 for the first bar (2000 ms), then three quarters.
      expected.script =
          "len 3500 0 0\ns_hhc 0 60 0.5\ns_hhc 2000 60 0.5\ns_hhc 2500 60 0.5\ns_hhc 3000 60 0.5\n";
    }
    expect_form(c.what, form, expected.script, expected.diagnostics);
  }
}

// Marks and directives whose hits are given here as the script itself.
TEST(ImportTabForms, HitsAndTimes) {
  // Accent marks are matched by text column: in the accent row the two > stand over steps 0 and 4
  // of the SD line, which rise to 0.8, while the BD line below it keeps 0.5. The parenthesised
  // notes take up three characters but one step, so the SD bar of that row has four steps of 500
  // ms. A flam on step 0 has no room before it, so everything moves by 20 ms and len grows to
  // 2020.
  expect_cases({
      {"d: a drag, two ghost grace notes 15 ms apart just before the hit", "SD|--d-|\n", nullptr,
       "len 2000 0 0\ns_sd 970 200 0.2\ns_sd 985 200 0.2\ns_sd 1000 200 0.5\n", ""},
      {"> on an accent line accents the hits beneath it", "  |>   >   |\nSD|x-x-x-x-|\nBD|x-------|\n",
       nullptr,
       "len 2000 0 0\ns_bd 0 300 0.5\ns_sd 0 200 0.8\ns_sd 500 200 0.5\ns_sd 1000 200 0.8\ns_sd 1500 200 "
       "0.5\n",
       ""},
      {"(o) and (x) are ghost notes of one step", "SD|o(o)(x)-|\n", nullptr,
       "len 2000 0 0\ns_sd 0 200 0.5\ns_sd 500 200 0.2\ns_sd 1000 200 0.2\n", ""},
      {"a flam on the very first step: the tab starts 20 ms late, the grace at 0", "SD|f---|\nBD|x---|\n",
       nullptr, "len 2020 0 0\ns_sd 0 200 0.2\ns_bd 20 300 0.5\ns_sd 20 200 0.5\n",
       "t.tab:1: warning: a flam or drag on the first step: its grace notes are placed at the file's start, "
       "so "
       "the whole tab starts 20 ms later\n"},
      {"120 bpm, 60% swing: sixteenths at 0, 150, 250, 400, 500, 650 ...", "HH|xxxxxxxxxxxxxxxx|\n",
       [](score::options& o) { o.swing_milli = 60'000; },
       "len 2000 0 0\ns_hhc 0 60 0.5\ns_hhc 150 60 0.5\ns_hhc 250 60 0.5\ns_hhc 400 60 0.5\ns_hhc 500 60 "
       "0.5\n"
       "s_hhc 650 60 0.5\ns_hhc 750 60 0.5\ns_hhc 900 60 0.5\ns_hhc 1000 60 0.5\ns_hhc 1150 60 0.5\n"
       "s_hhc 1250 60 0.5\ns_hhc 1400 60 0.5\ns_hhc 1500 60 0.5\ns_hhc 1650 60 0.5\ns_hhc 1750 60 0.5\n"
       "s_hhc 1900 60 0.5\n",
       ""},
      {"8:75 swings eighths; steps of a triplet grid move in proportion",
       "HH|xxxx|\nSD|-x-x-x-x|\nBD|--x--x--x---|\n",
       [](score::options& o) {
         // At 75% the pair of eighths, 500 ms, is split at 375 instead of 250. A step between is
         // moved in proportion: triplet step 2 lies at 333.33, a third of the way through the
         // second eighth, and so lands a third of the way from 375 to 500, at 416.67. Steps on the
         // quarters do not move.
         o.swing_milli = 75'000;
         o.swing_unit = 8;
       },
       "len 2000 0 0\ns_hhc 0 60 0.5\ns_sd 375 200 0.5\ns_bd 416.67 300 0.5\ns_hhc 500 60 0.5\ns_sd 875 200 "
       "0.5\n"
       "s_bd 916.67 300 0.5\ns_hhc 1000 60 0.5\ns_sd 1375 200 0.5\ns_bd 1416.67 300 0.5\ns_hhc 1500 60 0.5\n"
       "s_sd 1875 200 0.5\n",
       ""},
      {"in 3/4 a 6-step bar is in eighths, a 12-step bar in sixteenths",
       "Time: 3/4\nHH|x-x-x-|\nSD|x-----x-----|\n", nullptr,
       "len 1500 0 0\ns_sd 0 200 0.5\ns_hhc 0 60 0.5\ns_hhc 500 60 0.5\ns_sd 750 200 0.5\ns_hhc 1000 60 "
       "0.5\n",
       ""},
      {"--bpm, --meter and --swing win over the tab's lines, each saying so once",
       "Tempo: 90\nTime: 3/4\nSwing: 60%\nTempo: 90\nBD|x---|\n",
       [](score::options& o) {
         // The meter's default is 4/4 already, so meter_fixed is what tells an explicit --meter
         // 4/4 from no option at all; without it the tab's 3/4 would be used. A swing of 50% is
         // straight time but still counts as given. The second tempo line adds no second note.
         o.bpm_milli = 60'000;
         o.meter_fixed = true;
         o.swing_milli = 50'000;
       },
       "len 4000 0 0\ns_bd 0 300 0.5\n",
       "t.tab: note: --bpm 60 overrides the tab's tempo (90 bpm on line 1)\n"
       "t.tab: note: --meter 4/4 overrides the tab's meter (3/4 on line 2)\n"
       "t.tab: note: --swing 50 overrides the tab's swing (60% on line 3)\n"},
  });
}

// What a drummer would not play without being told: lines of a system that
// lack steps or bars, labels without a voice, tempi that are no tempo.
TEST(ImportTabForms, WarningsNameTheLineAndWhatItLacks) {
  // Short and long lines are treated differently. A BD line of 15 steps beside 16 keeps the 125 ms
  // step, so its hit on step 8 stays at 1000; dividing the bar by 15 would put it at 1066.67, off
  // the hat it belongs with. A line of 5 steps beside 4 cannot be padded, so it gets steps of 400
  // ms and its hits fall at 800 and 1600.
  expect_cases({
      {"a line a step short: the missing step is a rest at the bar's end, nothing shifts",
       "HH x-x-x-x-x-x-x-x-\nBD o-------o------\n", nullptr,
       "len 2000 0 0\ns_bd 0 300 0.5\ns_hhc 0 60 0.5\ns_hhc 250 60 0.5\ns_hhc 500 60 0.5\ns_hhc 750 60 0.5\n"
       "s_bd 1000 300 0.5\ns_hhc 1000 60 0.5\ns_hhc 1250 60 0.5\ns_hhc 1500 60 0.5\ns_hhc 1750 60 0.5\n",
       "t.tab:2: warning: bar 1 has 15 steps where line 1 has 16: it lacks 1 step, read as rests at the "
       "bar's "
       "end\n"},
      {"a line with more steps divides its bar into them, with a warning", "SD|o---|\nBD|o-o-o|\n", nullptr,
       "len 2000 0 0\ns_bd 0 300 0.5\ns_sd 0 200 0.5\ns_bd 800 300 0.5\ns_bd 1600 300 0.5\n",
       "t.tab:2: warning: bar 1 has 5 steps where line 1 has 4: 1 step more; the bar is divided into its own "
       "5 "
       "steps\n"},
      {"a line lacking a bar rests in it", "HH|x-x-|x-x-|\nSD|--o-|\n", nullptr,
       "len 4000 0 0\ns_hhc 0 60 0.5\ns_sd 1000 200 0.5\ns_hhc 1000 60 0.5\ns_hhc 2000 60 0.5\ns_hhc 3000 60 "
       "0.5\n",
       "t.tab:2: warning: has 1 bar where its system has 2: it lacks 1 bar, read as rests\n"},
      {"ride, crash, toms: one warning per label, naming --map",
       "RC|x-x-|\nT1|--x-|\nBD|x---|\n\nRC|x-x-|\nT1|x---|\nFT|---x|\nBD|x---|\n", nullptr,
       "len 4000 0 0\ns_bd 0 300 0.5\ns_bd 2000 300 0.5\n",
       "t.tab:1: warning: ride cymbal line 'RC' has no voice: skipped; map it with --map RC=VOICE (s_bd, "
       "s_sd, "
       "s_hhc or s_hho)\n"
       "t.tab:2: warning: high tom line 'T1' has no voice: skipped; map it with --map T1=VOICE (s_bd, s_sd, "
       "s_hhc or s_hho)\n"
       "t.tab:7: warning: floor tom line 'FT' has no voice: skipped; map it with --map FT=VOICE (s_bd, s_sd, "
       "s_hhc or s_hho)\n"},
      {"--map HF plays the foot line otherwise", "HF|x-x-|\n",
       [](score::options& o) {
         // HF is played as the closed hat without being asked, but an entry in the map still takes
         // precedence, as it does for HH.
         o.label_map = {{"hf", score::voice::bd}};
       },
       "len 2000 0 0\ns_bd 0 300 0.5\ns_bd 1000 300 0.5\n", ""},
  });
  // Tempi that are malformed or out of range: one warning each, the tab at
  // 120 bpm; "Tempo: 1e308" was once read as 1 bpm.
  for (const char* tempo : {"1e308", "1,000", "1e3", "-5", "nan", "10000.0001", "0", "10001"}) {
    // The hit on the second of two steps shows the tempo in use: at 120 bpm the bar is 2000 ms and
    // the hit falls at 1000, and a number read in part, such as the 1 of "1,000", would move it.
    // The warning quotes the number as written, without the BPM after it.
    const score::import_result r = import_tab(std::string("Tempo: ") + tempo + " BPM\nBD|-x|\n");
    EXPECT_EQ(r.status, 0) << tempo;
    EXPECT_EQ(r.script, "len 2000 0 0\ns_bd 1000 300 0.5\n") << tempo;
    EXPECT_EQ(r.diagnostics, std::string("t.tab:1: warning: tempo '") + tempo +
                                 "' ignored: a tempo is a number of beats per minute from 1 to 10000, up to "
                                 "three decimals\n")
        << tempo;
  }
}

// Control bytes and bytes that are no UTF-8 are shown escaped: a NUL in a
// bar once cut off every later message.
TEST(ImportTabForms, MessagesEscapeWhatTheyQuote) {
  // The length is passed because the first line holds a NUL, at which a bare literal would end. It
  // must be counted anew when the text changes; 38 stops just before the final newline, which a
  // last line may lack.
  const score::import_result r =
      import_tab(std::string("SD|x\0-|\nSD|\x01-|\nCR|x\xff|\nFoo\xc3\xa9|x-|\nSD|?-|\n", 38));
  EXPECT_EQ(r.status, 0);
  // The order is not that of the lines. The second SD line begins a new system together with CR,
  // and in that system the skipped label is reported before the unknown mark on the line above it.
  // The byte \xff stands on the skipped CR line and gets no warning of its own, and the line
  // labelled with an accented letter is passed over as text.
  EXPECT_EQ(
      r.diagnostics,
      "t.tab:1: warning: unknown mark '\\x00' read as a rest (marks: - x o X O g f d 1-9, (x) a ghost note)\n"
      "t.tab:3: warning: crash cymbal line 'CR' has no voice: skipped; map it with --map CR=VOICE (s_bd, "
      "s_sd, s_hhc or s_hho)\n"
      "t.tab:2: warning: unknown mark '\\x01' read as a rest (marks: - x o X O g f d 1-9, (x) a ghost note)\n"
      "t.tab:5: warning: unknown mark '?' read as a rest (marks: - x o X O g f d 1-9, (x) a ghost note)\n");
  // Return and tab get their short escapes, other control bytes \x and two capital hex digits.
  // Well-formed UTF-8 passes unchanged, here an accented e and a note sign. The last two sequences
  // look like UTF-8 but are not: ED A0 80 encodes a surrogate and C0 AF is an overlong slash, so
  // they are escaped byte by byte.
  EXPECT_EQ(score::escaped("a\rb\tc\x7f\xc3\xa9\xe2\x99\xa9\xed\xa0\x80\xc0\xaf"),
            "a\\rb\\tc\\x7F\xc3\xa9\xe2\x99\xa9\\xED\\xA0\\x80\\xC0\\xAF");
}

}  // namespace

namespace {

// Builds the expected warning for a skipped line. The what text already holds the quoted label,
// with the instrument's name where it has one; label is given again for the --map advice and is
// inserted as it stands, so this suits only labels that need no shell quotes.
std::string warn_unvoiced(int line, const std::string& what, const std::string& label) {
  return "t.tab:" + std::to_string(line) + ": warning: " + what +
         " has no voice: skipped; map it with --map " + label + "=VOICE (s_bd, s_sd, s_hhc or s_hho)\n";
}

// Tabs as they are found: legends in several forms, labels that begin with a
// digit or differ in case, metre marks above bars, dots for rests, velocity
// digits, blanks grouping steps and a repeat sign on one line. Each beside
// the same music written plainly: the same script, and the warnings given.
TEST(ImportTabForms, FoundFormsReadAsTheirPlainForm) {
  // Here the expected messages are written in the row, since the found form may warn about things
  // its plain twin does not contain, such as a tom line left out of it. set comes last and may be
  // omitted.
  struct found_case {
    const char* what;
    std::string tab;
    std::string plain;
    std::string diagnostics;  // of the tab
    void (*set)(score::options&) = nullptr;
  };
  const std::string plain = "HH|x-x-x-x-|\nSD|--o---o-|\nBD|o---o---|\n";
  // Many rows reduce to the same plain bar, so a stray hit, a lost step or an extra system shows
  // at once. A dot has two meanings: on a line with dashes it is a quiet hit, on a line without
  // any it is a rest. Metre marks apply to the bar beneath them: 8 steps in 4/4 and 12 in 6/4 both
  // come to 250 ms a step. The digit 5 equals a plain hit because five tenths is the default 0.5.
  const std::vector<found_case> cases = {
      {"a legend of several entries on one line names each label",
       "Kk = Kick drum  Hh = Hi-hat  Sn = Snare drum\n\nHh|x-x-x-x-|\nSn|--o---o-|\nKk|o---o---|\n", plain,
       ""},
      {"the entries' names pick their own voice: B is not the hi-hat of a later entry",
       "B = Bass drum HH = Hi-hat S = Snare drum\nHH|x-x-x-x-|\nS |--o---o-|\nB |o---o---|\n", plain, ""},
      {"a legend under the tab: no staff line, no new system; a foot hi-hat's o is a chick",
       "HH|x-x-x-o-|\nS |--o---o-|\nFT|-------x|\nB |o---o---|\nS  - Snare\nFT - Floor Tom\n"
       "HH - Hi-Hat w/foot\nB  -- Bass Drum\n",
       plain, warn_unvoiced(3, "floor tom line 'FT'", "FT")},
      {"a legend drawn as staff lines gives no hit and no warning; its names are used",
       "CC|-Crash cymbal----|\nH1|-Hi-Hat----------|\nSN|-Snare drum------|\nKk|-Kick drum-------|\n\n"
       "H1|x-x-x-x-|\nSN|--o---o-|\nKk|o---o---|\n",
       plain, ""},
      {"legends of marks: read where drumwav has the mark, else named once",
       "X : ACCENT   a = accent   ff : FLAT FLAM   cg : CRASH GRAB\nr : rimshot\nSD|x-a-r-X-|\n",
       "SD|x-X-x-X-|\n",
       "t.tab:1: warning: the legend's mark 'ff' (FLAT FLAM) is no mark drumwav plays; a step holds one "
       "character, so each of its characters is read as a mark of its own\n"
       "t.tab:1: warning: the legend's mark 'cg' (CRASH GRAB) is no mark drumwav plays; a step holds one "
       "character, so each of its characters is read as a mark of its own\n"
       "t.tab:2: warning: the legend's mark 'r' (rimshot) is no mark drumwav plays: read as a plain hit\n"},
      {"labels that begin with a digit are toms: one system, each named once",
       "HH|x-x-x-x-|\n1T|x-------|\n2T|-x------|\nSD|--o---o-|\n3T|----x---|\nBD|o---o---|\n", plain,
       warn_unvoiced(2, "high tom line '1T'", "1T") + warn_unvoiced(3, "middle tom line '2T'", "2T") +
           warn_unvoiced(5, "floor tom line '3T'", "3T")},
      {"labels that differ in case are two labels of one system",
       "HH|x-x-x-x-|\nt |---x----|\nT |----x---|\nSD|--o---o-|\nf |x-------|\nF |-x------|\nBD|o---o---|\n",
       plain,
       warn_unvoiced(2, "tom line 't'", "t") + warn_unvoiced(3, "tom line 'T'", "T") +
           warn_unvoiced(5, "label 'f'", "f") + warn_unvoiced(6, "label 'F'", "F")},
      {"case-distinct labels mapped each to a voice", "t |--x---x-|\nT |o---o---|\nHH|x-x-x-x-|\n", plain, "",
       [](score::options& o) {
         // The keys t and T differ only in case and have to stay apart, each finding its own line.
         // The SD entry matches no line in this tab, and the empty diagnostics show that an unused
         // entry is not reported.
         o.label_map = {{"t", score::voice::sd}, {"T", score::voice::bd}, {"SD", score::voice::sd}};
       }},
      {"a line that looks like a staff line stays in its system, skipped with one warning",
       "HH|x-x-x-x-|\nCow|--x-?-x-|\nSD|--o---o-|\nPerc|-?-*-?-*|\nBD|o---o---|\n", plain,
       warn_unvoiced(2, "label 'Cow'", "Cow") + warn_unvoiced(4, "label 'Perc'", "Perc")},
      {"metre marks above the bars: each bar's steps divide its own length",
       "  4/4        6/4\nHH|x-x-x-x-|x-x-x-x-x-x-|\nBD|o---o---|o---o---o---|\n",
       "HH|x-x-x-x-|\nBD|o---o---|\n6/4\nHH|x-x-x-x-x-x-|\nBD|o---o---o---|\n", ""},
      {"a metre mark above the second bar holds on into the next system",
       "              3/4\nHH|x-x-x-x-|x-x-x-|\n\nHH|x-x-x-|\n",
       "HH|x-x-x-x-|\n3/4\nHH|x-x-x-|\nHH|x-x-x-|\n", ""},
      {"a mark above each bar, drawn a little left of it", "|3/4   |4/4\nHH|x-x-x-|x-x-x-x-|\n",
       "3/4\nHH|x-x-x-|\n4/4\nHH|x-x-x-x-|\n", ""},
      {"--meter wins over metre marks too, saying so once", "  6/4\nHH|x-x-x-x-|\n  3/4\nHH|x-x-x-x-|\n",
       "HH|x-x-x-x-|\nHH|x-x-x-x-|\n", "t.tab: note: --meter 4/4 overrides the tab's meter (6/4 on line 1)\n",
       [](score::options& o) { o.meter_fixed = true; }},
      {"a bar no metre explains is played as written, with one warning", "HH|x-x-x-x-|x-x-x-x-x|x-x-x-x-|\n",
       "HH|x-x-x-x-|\n~\nHH|x-x-x-x-x|\n~\nHH|x-x-x-x-|\n",
       "t.tab:1: warning: bar 2 has 9 steps where the bar beside it has 8, and no metre explains 9 steps in "
       "4/4: played as written, its 9 steps dividing the bar\n"},
      {"dots for rests where a tab has no dashes", "HH|x.x.x.x.|\nSD|..o...o.|\nBD|o...o...|\n", plain, ""},
      {"beside dashes a dot is still a quiet hit", "SD|o-.-|\n", "SD|o-g-|\n", ""},
      {"a line resting with dots beside lines resting with dashes: rests, said once",
       "HH|x.x.x.x.|\nSD|--o---o-|\nBD|o---o---|\n\nHH|x.x.x.x.|\nSD|--o---o-|\nBD|o---o---|\n",
       plain + "\n" + plain,
       "t.tab:1: warning: rests with '.' where the lines beside it rest with '-': its dots are read as "
       "rests, "
       "as a line without '-' means them (beside '-' a dot is a quiet hit)\n"},
      {"blanks grouping the steps of a bar are no steps",
       "HH| x-x- x-x- |\nSD| --o- --o- |\nBD| o--- o--- |\n", plain, ""},
      {"groups without bar lines, and a group beside a plain line",
       "HH x-x- x-x-\nSD -- o- -- o-\nBD|o---o---|\n", plain, ""},
      {"a repeat sign on one line repeats the whole system", "HH|:x-x-x-x-:|\nSD|--o---o-|\nBD|o---o---|\n",
       plain + plain, ""},
      {"velocity digits beside plain hits", "HH|x-x-x-x-|\nSD|--5---5-|\nBD|o---o---|\n", plain, ""},
  };
  // Both sides get the same options here, unlike in the table of forms above. The plain tab's
  // status and messages are not compared; if it were refused, its empty script would fail the
  // non-empty check in expect_form.
  for (const found_case& c : cases) {
    score::options o;
    if (c.set != nullptr) {
      c.set(o);
    }
    const score::import_result form = import_tab(c.tab, o);
    const score::import_result expected = import_tab(c.plain, o);
    expect_form(c.what, form, expected.script, c.diagnostics);
  }
}

// Velocity digits, whose loudness the plain marks cannot write: 1 to 9 are
// tenths of full amplitude. A velocity tab without bar lines is a tab.
TEST(ImportTabForms, VelocityDigits) {
  // Digits count as steps like any other mark: the BD line has 16 characters after its label, so
  // 125 ms each, and the 8, 4, 8, 2, 8 fall at 0, 250, 750, 1000 and 1250. Other notation
  // overrides a digit's loudness: the 2 under > is written as 0.8, not 0.2, and (7) as 0.2, not
  // 0.7.
  expect_cases({
      {"digits 1 to 9 are a tenth each; 9 the loudest", "SD|1-5-9-|\n", nullptr,
       "len 2000 0 0\ns_sd 0 200 0.1\ns_sd 666.67 200 0.5\ns_sd 1333.34 200 0.9\n", ""},
      {"a velocity line without bar lines", "BD: 8-4---8-2-8-----\n", nullptr,
       "len 2000 0 0\ns_bd 0 300 0.8\ns_bd 250 300 0.4\ns_bd 750 300 0.8\ns_bd 1000 300 0.2\ns_bd 1250 300 "
       "0.8\n",
       ""},
      {"under an accent mark a soft digit is an accent; in parentheses a ghost", "  |>  |\nSD|2(7)5|\n",
       nullptr, "len 2000 0 0\ns_sd 0 200 0.8\ns_sd 666.67 200 0.2\ns_sd 1333.34 200 0.5\n", ""},
  });
}

// A tab held in the strings or comments of source code is no tab, but the
// error says what was found there.
TEST(ImportTabForms, SourceCodeIsRefusedSayingWhatItHolds) {
  // The text has staff lines in two string literals and in a comment, and none of them may be
  // played, because something other than a label opens the line. The \\n in the literal puts a
  // backslash and an n into the tab, as in real source code, and not a line end.
  const score::import_result r = import_tab(
      "static const char *beat =\n    \"HH|x-x-x-x-|\\n\"\n    \"SD|--o---o-|\\n\";\n// BD|o---o---|\n");
  EXPECT_EQ(r.status, score::status_invalid);
  EXPECT_EQ(r.script, "");
  EXPECT_EQ(
      r.diagnostics,
      "t.tab: error: no drum staff found: a staff line looks like \"HH|x-x-x-x-|\" (line 2 holds "
      "\"HH|x-x-x-x-|\" after other text, as source code holds a tab in its strings or comments; a staff "
      "line starts with its label)\n");
}

}  // namespace
