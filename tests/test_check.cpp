// drumwav-check: its findings, its exit statuses, its grid, and that it reads
// and renders every script exactly as drumwav does.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "check/check.h"
#include "check/peak.h"
#include "check/values.h"
#include "reference.h"
#include "run_program.h"
#include "script/commands.h"
#include "splitmix.h"
#include "synth/noise.h"

namespace {

using namespace std::string_literals;
using testing_support::input;
using testing_support::run;
using testing_support::run_result;
using testing_support::temp_dir;

// The build supplies the program's path as a macro holding a string literal; returning a
// std::string lets it go straight into the argument vectors that run() takes.
std::string check_exe() { return DRUMWAV_CHECK_EXE; }

// The function shares its name with the namespace. A name followed by :: is looked up among
// namespaces and types only, so check::check_script still resolves; a class or enum called check
// in this scope would break that. The reader looks at the string's own bytes through a span, so
// the script has to outlive the reader, which here ends with the call.
check::check_report check(const std::string& script) {
  script::line_reader in(std::span(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()));
  return check::check_script(in);
}

// The report and every voice call the check acted on, in script order.
struct checked {
  // Filled from check_script's return value once the whole script has been read, while calls grows
  // during the reading.
  check::check_report r;
  std::vector<check::voice_call> calls;
};

// Runs the same check as check(), with a callback that copies each voice call as it happens. The
// lambda holds c by reference and is done before c is returned, so the reference does not dangle.
checked check_calls(const std::string& script) {
  script::line_reader in(std::span(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()));
  checked c;
  c.r = check::check_script(in, [&](const check::voice_call& call) { c.calls.push_back(call); });
  return c;
}

// Cuts text at '\n' and drops the newline itself. A closing newline adds no empty last element, so
// "a\n" and "a" both give one line, empty text gives no lines, and a '\r' would stay at the end of
// its line.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream s(text);
  for (std::string l; std::getline(s, l);) {
    out.push_back(l);
  }
  return out;
}

// The report's lines without its closing summary.
std::vector<std::string> findings_of(const std::string& script) {
  // The name "t.txt" is fixed here, which is why the expected findings in the tables begin with
  // it. The grid is turned off so that its rows do not mix with the findings.
  std::vector<std::string> lines = split_lines(check::format_report(check(script), "t.txt", false));
  // rfind with position 0 can match only at the start, so this is a prefix test. The last line
  // goes only when it really is the summary; if the format changed, that line would stay and the
  // comparisons would fail instead of losing a finding unnoticed.
  if (!lines.empty() && lines.back().rfind("t.txt: summary: ", 0) == 0) {
    lines.pop_back();
  }
  return lines;
}

// One row of a findings table. The script is a std::string and not a C string because some rows
// carry NUL bytes, which would end a C string early.
struct findings_case {
  const char* what;
  std::string script;
  // In report order and complete; an empty list demands a report with nothing but its summary.
  std::vector<std::string> expected;
};

// Compares whole lists, so an extra finding, a lost one or a changed order fails as well as a
// changed text. EXPECT lets the remaining rows run after a failure, and the label tells which row
// it was.
void expect_findings(const std::vector<findings_case>& cases) {
  for (const findings_case& c : cases) {
    EXPECT_EQ(findings_of(c.script), c.expected) << c.what;
  }
}

const std::string len1s = "len 1000 0 0\n";

TEST(CheckFindings, SkippedLines) {
  expect_findings({
      {"clean", len1s + "s_bd 0 200 1\n", {}},
      {"blank and white-space lines are harmless", len1s + "\n  \n\r\n \t \ns_bd 0 200 1\n", {}},
      {"letter case",
       len1s + "S_BD 0 200 1\n",
       {R"(t.txt:2: warning: line skipped: unknown name "S_BD"; did you mean "s_bd"? (case matters))"}},
      {"one edit",
       len1s + "s_bdd 0 200 1\nlne 0 0 0\n",
       {R"(t.txt:2: warning: line skipped: unknown name "s_bdd"; did you mean "s_bd"?)",
        R"(t.txt:3: warning: line skipped: unknown name "lne"; did you mean "len"?)"}},
      {"swapped neighbours are one edit",
       len1s + "s_db 0 200 1\n",
       {R"(t.txt:2: warning: line skipped: unknown name "s_db"; did you mean "s_bd"?)"}},
      {"two edits, the s_ prefix breaks the tie",
       len1s + "sd 0 200 1\nHHC 0 20 1\n",
       {R"(t.txt:2: warning: line skipped: unknown name "sd"; did you mean "s_sd"?)",
        R"(t.txt:3: warning: line skipped: unknown name "HHC"; did you mean "s_hhc"?)"}},
      {"a real tie",
       len1s + "s_hh 0 20 1\n",
       {R"(t.txt:2: warning: line skipped: unknown name "s_hh"; did you mean "s_hhc" or "s_hho"?)"}},
      {"too far for a suggestion",
       len1s + "cowbell 0 200 1\n",
       {R"(t.txt:2: warning: line skipped: unknown name "cowbell")"}},
      {"a tab inside the name",
       len1s + "s_bd\t0 200 1 1\n",
       {R"(t.txt:2: warning: line skipped: unknown name "s_bd\t0"; did you mean "s_bd"? (a tab does not end the name))"}},
      {"fewer numbers, end of line",
       len1s + "len 2000\n",
       {R"(t.txt:2: warning: line skipped: "len" needs 3 numbers, 1 was read; reading stopped at the end of the line (column 10))"}},
      {"fewer numbers, stopped at a word",
       len1s + "s_bd inf 200 1\ns_bd 0x10 1 1\r\n",
       {R"(t.txt:2: warning: line skipped: "s_bd" needs 3 numbers, 0 were read; reading stopped at "inf 200 1" (column 6))",
        R"(t.txt:3: warning: line skipped: "s_bd" needs 3 numbers, 1 was read; reading stopped at "x10 1 1" (column 7))"}},
      {"an unknown name and too few numbers: one finding, the name first",
       len1s + "hello world\nkick 0 100\n",
       {R"(t.txt:2: warning: line skipped: unknown name "hello"; besides, it has 0 of the 3 numbers a command needs: reading stopped at "world" (column 7))",
        R"(t.txt:3: warning: line skipped: unknown name "kick"; did you mean "s_bd"? Besides, it has 2 of the 3 numbers a command needs: reading stopped at the end of the line (column 12))"}},
      {"a leading space empties the name",
       len1s + " s_bd 0 200 1\n  0 200 1\n",
       {"t.txt:2: warning: line skipped: it starts with a space, so its name is empty",
        "t.txt:3: warning: line skipped: it starts with a space, so its name is empty"}},
      {"text after the numbers",
       len1s + "s_bd 0 200 1 s_sd 500 200 1 \n",
       {R"(t.txt:2: warning: text after the third number is ignored: "s_sd 500 200 1")"}},
      {"a line cut after 16383 characters",
       len1s + "s_bd 0 100 1" + std::string(16383 - 12, ' ') + "s_sd 0 100 1\n",
       {"t.txt:3: warning: this is the rest of line 2, longer than 16383 characters: drumwav reads it as a "
        "line "
        "of its own"}},
      {"carriage returns do not count as lines",
       "len 1000 0 0\r\n\r\nS_BD 0 1 1\r\n",
       {R"(t.txt:3: warning: line skipped: unknown name "S_BD"; did you mean "s_bd"? (case matters))"}},
  });
}

TEST(CheckFindings, WordsDrummersType) {
  // Everyday names that map to one command each, whatever their letter case ("BD", "HiHat"). "hh"
  // belongs here because it gives s_hhc alone, whereas "s_hh" in the table above is a tie between
  // both hi-hats.
  const std::vector<std::pair<const char*, const char*>> words = {
      {"kick", "s_bd"},    {"Bass", "s_bd"},  {"BD", "s_bd"},     {"snare", "s_sd"},
      {"sd", "s_sd"},      {"hat", "s_hhc"},  {"HiHat", "s_hhc"}, {"hh", "s_hhc"},
      {"closed", "s_hhc"}, {"open", "s_hho"}, {"oh", "s_hho"},
  };
  // Three numbers follow each word, so the unknown name is the one thing wrong with the line and
  // the expected list has a single entry. None of these suggestions carries the "(case matters)"
  // remark, not even "BD", which differs from s_bd in more than case.
  for (const auto& [word, command] : words) {
    EXPECT_EQ(findings_of(len1s + word + " 0 100 1\n"),
              std::vector<std::string>{"t.txt:2: warning: line skipped: unknown name \""s + word +
                                       "\"; did you mean \"" + command + "\"?"})
        << word;
  }
}

TEST(CheckFindings, CommentsAndDecimalCommas) {
  // A comment's fate depends on whether it holds a space: "# verse" has an empty-handed name "#"
  // and is skipped, "#verse" has no space and stops the run. For commas, reading a number ends at
  // the comma, so "0,9" gives amplitude 0 and a second finding that the voice is silent, while
  // "1,5" gives 1 and stays audible. A comma counts as decimal only with a digit right after it,
  // which ", 2" and ",x" lack.
  expect_findings({
      {"a comment with a space is skipped for its name",
       len1s + "# verse\n// fill 2\n#: 0 100 1\ns_bd 0 100 1\n",
       {R"(t.txt:2: warning: line skipped: drumwav has no comments; it skips this line only because "#" is no command name)",
        R"(t.txt:3: warning: line skipped: drumwav has no comments; it skips this line only because "//" is no command name)",
        R"(t.txt:4: warning: line skipped: drumwav has no comments; it skips this line only because "#:" is no command name)"}},
      {"a comment without a space stops the run",
       len1s + "#verse\ns_bd 0 100 1\n",
       {R"(t.txt:2: error: drumwav has no comments, and this one holds no space: drumwav stops here with "error : data missing" and writes no file; nothing after it is read)"}},
      {"a comma in the amplitude silences the voice",
       len1s + "s_sd 500 200 0,9\n",
       {R"(t.txt:2: warning: the amplitude "0,9" reads as 0: numbers use a point, not a comma, and the text from the comma on is ignored)",
        "t.txt:2: warning: s_sd at 500 ms is not heard: every value it adds inside the output is 0 "
        "(amplitude 0)"}},
      {"a comma in a louder amplitude",
       len1s + "s_bd 0 200 1,5\n",
       {R"(t.txt:2: warning: the amplitude "1,5" reads as 1: numbers use a point, not a comma, and the text from the comma on is ignored)"}},
      {"a comma earlier on the line leaves too few numbers",
       len1s + "s_sd 0,5 200 1\nlen 1,5 0 0\n",
       {R"(t.txt:2: warning: line skipped: "s_sd" needs 3 numbers, 1 was read; reading stopped at ",5 200 1" (column 7); numbers use a point, not a comma)",
        R"(t.txt:3: warning: line skipped: "len" needs 3 numbers, 1 was read; reading stopped at ",5 0 0" (column 6); numbers use a point, not a comma)"}},
      {"a comma that is no decimal comma",
       len1s + "s_bd 0 200 1, 2\ns_bd 0 200 1,x\n",
       {R"(t.txt:2: warning: text after the third number is ignored: ", 2")",
        R"(t.txt:3: warning: text after the third number is ignored: ",x")"}},
  });
}

TEST(CheckFindings, LineThatStopsTheRenderer) {
  // The error has to be the last finding even though wrong lines follow it. The tabs-only row has
  // no "len" at all and still expects just the error: once drumwav stops, the finding about a
  // missing "len" would be beside the point.
  expect_findings({
      {"nothing after it is read",
       len1s + "S_BD 0 1 1\nx\nS_BD 0 1 1\ns_bd 2000 1 1\n",
       {R"(t.txt:2: warning: line skipped: unknown name "S_BD"; did you mean "s_bd"? (case matters))",
        R"(t.txt:3: error: no space on this line: drumwav stops here with "error : data missing" and writes no file; nothing after it is read)"}},
      {"tabs only",
       "s_bd\t0\t200\t1\n",
       {R"(t.txt:1: error: no space on this line: drumwav stops here with "error : data missing" and writes no file; nothing after it is read (a tab does not separate the name from the numbers))"}},
      {"last line without newline",
       len1s + "end",
       {R"(t.txt:2: error: no space on this line: drumwav stops here with "error : data missing" and writes no file; nothing after it is read)"}},
  });
  // The same kind of stop seen through the report's fields: the flag, status 2, and a summary that
  // gives the stopping line in place of length, voices and peak. The grid is requested here, and
  // the summary must still be the closing line.
  const check::check_report r = check(len1s + "s_bd 0 100 1\nx\n");
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(check::check_status(r), 2);
  EXPECT_EQ(split_lines(check::format_report(r, "t.txt", true)).back(),
            "t.txt: summary: drumwav stops at line 3 and writes no file; 1 error, 0 warnings");
}

// The s suffix on literals with "\0" is essential, since a plain literal turned into a std::string
// would end at the NUL. Hex escapes take as many hex digits as follow: "\x1as_sd" works because
// 's' is not one, but a text beginning with a to f or a digit after \x1a would be swallowed into
// the escape.
TEST(CheckFindings, TextTheReaderHides) {
  using namespace std::string_literals;
  // Both texts stand without file and line, which each row puts in front, since the same warning
  // is expected on different lines.
  const std::string nul =
      "warning: a NUL byte (code 0) hides the rest of this line: drumwav reads only the text before it";
  const std::string ctrl_z =
      "warning: a Ctrl-Z byte (code 26) ends the input here: drumwav reads nothing after it";
  // When a NUL hides the space of a line, two findings belong to that line in this order: first
  // the hidden text, then the error it leads to, because the visible rest "s_b" has no space.
  expect_findings({
      {"NUL after the numbers", len1s + "s_bd 0 200 1\0 junk\n"s, {"t.txt:2: " + nul}},
      {"NUL hiding the space",
       len1s + "s_b\0d 0 200 1\n"s,
       {"t.txt:2: " + nul,
        R"(t.txt:2: error: no space on this line: drumwav stops here with "error : data missing" and writes no file; nothing after it is read)"}},
      {"Ctrl-Z at the start of a line", len1s + "s_bd 0 200 1\n\x1as_sd 0 100 1\n", {"t.txt:3: " + ctrl_z}},
      {"Ctrl-Z inside a line", len1s + "s_bd 0 200 1\x1as_sd 0 100 1\n", {"t.txt:2: " + ctrl_z}},
      {"Ctrl-Z as the last byte is harmless", len1s + "s_bd 0 200 1\n\x1a", {}},
  });
}

TEST(CheckFindings, VoicesNotHeard) {
  // Times become samples by multiplying by 44.1 and dropping the fraction. 999.99 ms is sample
  // 44099, the last of 44100, so a hat there has one sample heard, 1/44.1 or 0.02 ms; a bass drum
  // there has only its first value, which is 0. A duration of 0.02 ms is 0.88 samples, hence none,
  // and 0.03 ms is one. In "0-200-1" each minus begins a new number, so the duration is -200. An
  // early voice past the final end is reported for that, not as cleared.
  expect_findings({
      {"cleared by a later len",
       "s_sd 0 100 1\ns_bd 0 100 1\nlen 500 0 0\nlen 1000 0 0\ns_bd 0 100 1\n",
       {R"(t.txt:1: warning: s_sd at 0 ms is not heard: the "len" on line 4 clears it (its noise draws still change the voices after it))",
        R"(t.txt:2: warning: s_bd at 0 ms is not heard: the "len" on line 4 clears it)"}},
      {"at the output's end",
       len1s + "s_bd 1000 100 1\ns_hhc 999.99 10 1\n",
       {"t.txt:2: warning: s_bd at 1000 ms is not heard: it starts at or after the output's end at 1000 ms",
        "t.txt:3: warning: s_hhc at 999.99 ms is cut by the output's end at 1000 ms: 0.02 of 10 ms are "
        "heard"}},
      {"placed before the last len, outside the output",
       "s_bd 1500 100 1\n" + len1s,
       {"t.txt:1: warning: s_bd at 1500 ms is not heard: it starts at or after the output's end at 1000 ms"}},
      {"beyond the buffer",
       "len 10000 0 0\ns_bd 10000 100 1\ns_sd 1e9 100 1\n",
       {"t.txt:2: warning: s_bd at 10000 ms is not heard: it starts beyond the 10-second buffer",
        "t.txt:3: warning: s_sd at 1e+09 ms is not heard: it starts beyond the 10-second buffer"}},
      {"before the output",
       len1s + "s_bd -500 200 1\n",
       {"t.txt:2: warning: s_bd at -500 ms is not heard: it ends at -300 ms, before the output begins"}},
      {"durations that give no samples",
       len1s + "s_bd 0 -200 1\ns_hho 0 0.02 1\ns_sd 0-200-1\n",
       {"t.txt:2: warning: s_bd at 0 ms is not heard: a duration of -200 ms gives no samples",
        "t.txt:3: warning: s_hho at 0 ms is not heard: a duration of 0.02 ms gives no samples",
        "t.txt:4: warning: s_sd at 0 ms is not heard: a duration of -200 ms gives no samples"}},
      {"silent values",
       len1s + "s_sd 0 100 0\ns_bd 0 0.03 1\ns_hhc 0 100 0.00001\n",
       {"t.txt:2: warning: s_sd at 0 ms is not heard: every value it adds inside the output is 0 (amplitude "
        "0)",
        "t.txt:3: warning: s_bd at 0 ms is not heard: every value it adds inside the output is 0",
        "t.txt:4: warning: s_hhc at 0 ms is not heard: every value it adds inside the output is 0"}},
      {"only its silent first sample is inside",
       len1s + "s_bd 999.99 200 1\n",
       {"t.txt:2: warning: s_bd at 999.99 ms is not heard: every value it adds inside the output is 0"}},
  });
}

TEST(CheckFindings, VoicesCut) {
  // A cut counts only if it removes something other than zeros. The hat at 946 ms loses its last 6
  // of 60 ms, but by then it has halved 21.6 times from an amplitude of 3200 and every value is 0.
  // Negative times also drop their fraction towards zero: -0.03 ms is sample -1, which loses just
  // the zero first value, and -0.05 ms is sample -2, which loses a real one; 2/44.1 prints as 0.05
  // ms.
  expect_findings({
      {"by the output's end",
       len1s + "s_hho 900 240 0.5\n",
       {"t.txt:2: warning: s_hho at 900 ms is cut by the output's end at 1000 ms: 100 of 240 ms are heard"}},
      {"ending exactly at the end is whole", len1s + "s_bd 800 200 1\n", {}},
      {"a cut tail that is already silent is no cut", len1s + "s_hhc 946 60 0.1\n", {}},
      {"silent before the output's end, ending beyond the buffer", "len 9000 0 0\ns_hhc 5000 6000 0.5\n", {}},
      {"silent before the buffer's end", "len 10000 0 0\ns_hhc 0 20000 0.1\ns_bd 9000 4000 0.001\n", {}},
      {"by the buffer",
       "len 10000 0 0\ns_sd 9900 300 1\ns_hhc 0 20000 1\n",
       {"t.txt:2: warning: s_sd at 9900 ms is cut by the end of the 10-second buffer: 100 of 300 ms are "
        "heard",
        "t.txt:3: warning: s_hhc at 0 ms is cut by the end of the 10-second buffer: 10000 of 20000 ms are "
        "heard"}},
      {"by the output's end, running past the buffer",
       "len 5000 0 0\ns_bd 4000 8000 1\n",
       {"t.txt:2: warning: s_bd at 4000 ms is cut by the output's end at 5000 ms: 1000 of 8000 ms are "
        "heard"}},
      {"at the start",
       len1s + "s_bd -100 300 1\n",
       {"t.txt:2: warning: s_bd at -100 ms starts before the output: its first 100 of 300 ms are cut"}},
      // The bass drum's first value, sin(0) scaled, is 0; its second is not.
      {"only a silent first sample before the start", len1s + "s_bd -0.03 300 1\n", {}},
      {"two samples before the start",
       len1s + "s_bd -0.05 300 1\n",
       {"t.txt:2: warning: s_bd at -0.05 ms starts before the output: its first 0.05 of 300 ms are cut"}},
  });
}

TEST(CheckFindings, Length) {
  expect_findings({
      {"no len",
       "s_bd 0 200 1\ns_sd 0 200 1\n",
       {R"(t.txt: warning: no "len" line: the file will hold no samples; 2 voices are not heard)"}},
      {"empty script", "", {R"(t.txt: warning: no "len" line: the file will hold no samples)"}},
      {"clamped",
       "len 10000.01 0 0\nlen 12000 0 0\n",
       {R"(t.txt:2: warning: "len" of 12000 ms is more than the 10-second buffer holds; the output is clamped to 10000 ms)"}},
      {"negative",
       "len -5 0 0\nlen 100 0 0\n",
       {R"(t.txt:1: warning: "len" of -5 ms is negative and counts as 0)"}},
      {"negative and last",
       "len -5 0 0\n",
       {R"(t.txt:1: warning: "len" of -5 ms is negative and counts as 0: the file will hold no samples)"}},
      {"zero and last",
       "s_bd 0 1 1\nlen 0.01 0 0\n",
       {"t.txt:1: warning: s_bd at 0 ms is not heard: it starts at or after the output's end at 0 ms",
        R"(t.txt:2: warning: "len" of 0.01 ms is the last one and gives the file no samples)"}},
      {"voices after an empty output",
       "len 0 0 0\ns_bd 0 100 1\n",
       {R"(t.txt:1: warning: "len" of 0 ms is the last one and gives the file no samples)",
        "t.txt:2: warning: s_bd at 0 ms is not heard: it starts at or after the output's end at 0 ms"}},
  });
}

TEST(CheckFindings, Wraparound) {
  // A region may contain samples that fit: the second one of the long row has 214 wrapped samples
  // spread over 18 ms, which is about 790 samples. Negative amplitudes make the mix leave the
  // range at the lower end. In the split-offset row the hat starts at sample -88200 and lasts
  // 529200, so nine tenths of it is 476280 and the sum lands on sample 388080, which is 8800 ms.
  expect_findings({
      // The hat of line 3 is silent from about 4 ms on: it does not overlap.
      {"two drums overlap",
       len1s + "s_bd 0 200 2\ns_hhc 0 10 0.2\ns_bd 2 200 2\n",
       {"t.txt:2: warning: 41 samples wrap around the 16-bit range from 4.8 to 5.7 ms (peak +0.1 dBFS), "
        "where the voices of lines 2 and 4 overlap"}},
      {"a drum alone",
       len1s + "s_bd 0 200 4\n",
       {"t.txt:2: warning: 97 samples wrap around the 16-bit range from 3.1 to 5.3 ms (peak +0.6 dBFS), in "
        "the voice of line 2 alone"}},
      // Line 3's hat starts a millisecond after lines 4 and 5: the second
      // region's finding goes on line 4, the first of those two.
      {"every region named, on the line of the voice sounding first there",
       "len 10000 0 0\ns_bd 1000 200 4\ns_hhc 2001 100 1\ns_sd 2000 300 8\ns_hhc 2000 100 1\n"
       "s_bd 4000 200 -3\ns_bd 4000 200 -1.5\n",
       {"t.txt:2: warning: 97 samples wrap around the 16-bit range from 1003.1 to 1005.3 ms (peak +0.6 "
        "dBFS), "
        "in the voice of line 2 alone",
        "t.txt:4: warning: 214 samples wrap around the 16-bit range from 2000.1 to 2018 ms (peak +7.6 dBFS), "
        "where the voices of lines 3, 4 and 5 overlap",
        "t.txt:6: warning: 160 samples wrap around the 16-bit range from 4002.4 to 4006.1 ms (peak +1.6 "
        "dBFS), "
        "where the voices of lines 6 and 7 overlap"}},
      {"a single wrapped sample: the open hi-hat's split offset, its start before 0 ms",
       "len 10000 0 0\ns_hho -2000 12000 131\n",
       {"t.txt:2: warning: s_hho at -2000 ms starts before the output: its first 2000 of 12000 ms are cut",
        "t.txt:2: warning: 1 sample wraps around the 16-bit range at 8800 ms (peak +0.4 dBFS), in the voice "
        "of line 2 alone"}},
      {"cleared before it is heard",
       "s_bd 0 200 4\n" + len1s,
       {R"(t.txt:1: warning: s_bd at 0 ms is not heard: the "len" on line 2 clears it)"}},
  });
}

TEST(CheckFindings, ManyWrappedRegions) {
  std::string script = "len 10000 0 0\n";
  // Drums of 200 ms placed 500 ms apart do not overlap, so each makes a region of its own with the
  // same 97 wrapped samples. The last one ends at 6200 ms, well inside the output.
  for (int k = 0; k < 13; ++k) {
    script += "s_bd " + std::to_string(k * 500) + " 200 4\n";
  }
  const check::check_report r = check(script);
  // The report keeps all 13 regions; the limit of ten shows only in the findings checked below.
  ASSERT_EQ(r.regions.size(), 13U);
  EXPECT_EQ(r.wrapped, 13 * 97);
  const std::vector<std::string> lines = findings_of(script);
  // Ten regions with a finding each and one finding for the other three. The assertion also
  // protects the indexing in the loop.
  ASSERT_EQ(lines.size(), 11U);
  for (int k = 0; k < 10; ++k) {
    const std::string line = "t.txt:" + std::to_string(k + 2) +
                             ": warning: 97 samples wrap around the 16-bit range from " +
                             std::to_string(k * 500 + 3) + ".1 to " + std::to_string(k * 500 + 5) + ".3 ms";
    EXPECT_EQ(lines[static_cast<std::size_t>(k)].substr(0, line.size()), line) << k;
  }
  EXPECT_EQ(lines.back(),
            "t.txt: warning: 3 more regions of wrapped samples from 5003.1 to 6005.3 ms are not listed (291 "
            "samples)");
  // The summary counts the unlisted regions too: 13 times 97 is 1261, of which 3 times 97, or 291,
  // are in the last finding.
  EXPECT_NE(check::format_report(r, "t.txt", false).find("; 1261 samples wrapped; "), std::string::npos);
}

// A region where many voices overlap names the first ten lines sounding
// there and counts the others; ten or fewer are all named. The first ten of
// a region are those in line order sounding across it, even when voices
// elsewhere come before them.
TEST(CheckFindings, ManyVoicesInOneRegion) {
  // Takes the text by value and appends to its own copy, so len3s can start several scripts
  // unchanged. All drums share one start and length, which makes the wrapped samples a single
  // region whatever the count.
  const auto drums = [](int count, std::string before) {
    for (int k = 0; k < count; ++k) {
      before += "s_bd 2000 200 1\n";
    }
    return before;
  };
  const std::string len3s = "len 3000 0 0\n";
  const std::string at = "samples wrap around the 16-bit range from ";
  // The expected text is just the finding's tail, the list of lines; the numbers in the middle
  // change with the count of drums.
  struct region_case {
    const char* what;
    std::string script;
    std::string ends_with;
  };
  const std::vector<region_case> cases = {
      {"ten, all named", drums(10, len3s),
       "where the voices of lines 2, 3, 4, 5, 6, 7, 8, 9, 10 and 11 overlap"},
      {"eleven: one counted", drums(11, len3s),
       "where the voices of lines 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, ... and 1 more overlap"},
      {"a thousand", drums(1000, len3s),
       "where the voices of lines 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, ... and 990 more overlap"},
      // Twenty quiet hats at 500 ms come first but sound elsewhere; a hat
      // that starts 1 ms before the drums and sounds into them is the one
      // the finding goes on.
      {"voices elsewhere come first",
       drums(
           30, "len 3000 0 0\n" +
                   [] {
                     std::string hats;
                     for (int k = 0; k < 20; ++k) {
                       hats += "s_hhc 500 20 0.1\n";
                     }
                     return hats;
                   }() +
                   "s_hhc 1999 30 1\n"),
       "where the voices of lines 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, ... and 21 more overlap"},
  };
  for (const region_case& c : cases) {
    const std::vector<std::string> lines = findings_of(c.script);
    // A single finding means that the drums did not break into several regions and that no voice
    // was reported as silent or cut.
    ASSERT_EQ(lines.size(), 1U) << c.what;
    EXPECT_NE(lines[0].find(at), std::string::npos) << c.what;
    EXPECT_TRUE(lines[0].ends_with(c.ends_with)) << c.what << "\n" << lines[0];
  }
  EXPECT_TRUE(findings_of(cases.back().script)[0].starts_with("t.txt:22: warning: "));
  // The thousand-voice script again, now through the report's fields: the region stores no more
  // than lines_named line numbers and a count of the others, while the per-voice total still has
  // all 1000.
  const check::check_report r = check(cases[2].script);
  ASSERT_EQ(r.regions.size(), 1U);
  EXPECT_EQ(r.regions[0].lines.size(), check::lines_named);
  EXPECT_EQ(r.regions[0].more_lines, 990);
  EXPECT_EQ(r.heard_per_voice[synth::voice::bd], 1000);
}

// The voices a later "len" clears are told line by line whatever their
// number, their spacing and how many distinct lines the script holds (here
// more distinct lines than the checker keeps an index of, among skipped
// lines), on or past the output's end.
TEST(CheckFindings, EveryVoiceALaterLenClears) {
  // Starts are 0.025 ms apart, from 0 to just under 1750 ms. The output ends at 1000 ms, which k
  // reaches at 40000, so 40000 voices are cleared and 30000 lie at or past the end.
  constexpr int voices = 70000;
  std::string script;
  std::vector<std::string> expected;
  // The number of the last line written so far. It has to count the blank lines as well, since the
  // expected findings use the script's real line numbers.
  std::int64_t line = 0;
  for (int k = 0; k < voices; ++k) {
    const int gap = k % 3 == 0 ? 1 : k % 5;  // blank lines between some
    script.append(static_cast<std::size_t>(gap), '\n');
    line += gap;
    char start[32];
    // Printed once and used both in the script and in the expected finding. Six significant digits
    // survive a trip through float, so the report can give back the same text. Below 1000 ms they
    // hold all three decimals of k * 0.025, so rounding cannot move a start across the output's
    // end.
    std::snprintf(start, sizeof start, "%g", static_cast<double>(static_cast<float>(k * 0.025)));
    script += "s_bd "s + start + " 1 0.5\n";
    ++line;
    expected.push_back("t.txt:" + std::to_string(line) + ": warning: s_bd at " + start +
                       " ms is not heard: ");
  }
  script += "len 1000 0 0\n";
  // The only "len" comes after all the voices, one line below the last of them.
  const std::string last_len = std::to_string(line + 1);
  const std::vector<std::string> lines = findings_of(script);
  ASSERT_EQ(lines.size(), expected.size());
  int cleared = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // The end takes precedence over the clear: a voice that would start outside the output is told
    // that, even though the later "len" removes it too.
    const bool past_end = k * 0.025 >= 1000;
    const std::string why = past_end ? "it starts at or after the output's end at 1000 ms"
                                     : "the \"len\" on line " + last_len + " clears it";
    cleared += past_end ? 0 : 1;
    // ASSERT and not EXPECT, so that a systematic difference ends the test at its first line
    // instead of printing up to 70000 failures.
    ASSERT_EQ(lines[k], expected[k] + why) << k;
  }
  // Confirms the split worked out above, and with it that both reasons really occurred in the
  // loop.
  EXPECT_EQ(cleared, 40000);
}

TEST(CheckReport, SummaryAndStatus) {
  // Two bass drums and one of each hi-hat, and no snare, so the summary has to show different
  // counts, a zero among them.
  const std::string script = len1s + "s_bd 0 200 1\ns_bd 500 200 1\ns_hhc 0 50 0.4\ns_hho 500 100 0.3\n";
  const check::check_report r = check(script);
  EXPECT_EQ(check::check_status(r), 0);
  EXPECT_EQ(check::format_report(r, "beat.txt", false),
            "beat.txt: summary: 1000 ms; heard s_bd 2, s_sd 0, s_hhc 1, s_hho 1; 0 samples wrapped; peak "
            "-5.8 dBFS; 0 errors, 0 warnings\n");
  // One more line changes the status step by step: a skipped line is a warning and gives 1, a line
  // without a space stops drumwav and gives 2. An output in which nothing sounds has no peak to
  // express in decibels, so its summary says "silent" there.
  EXPECT_EQ(check::check_status(check(script + "S_BD 0 1 1\n")), 1);
  EXPECT_EQ(check::check_status(check(script + "x\n")), 2);
  EXPECT_EQ(split_lines(check::format_report(check("len 10000 0 0\n"), "t.txt", false)).back(),
            "t.txt: summary: 10000 ms; heard s_bd 0, s_sd 0, s_hhc 0, s_hho 0; 0 samples wrapped; silent; 0 "
            "errors, 0 warnings");
}

TEST(CheckGrid, SmallPattern) {
  // 1000 ms in columns of 125 ms give eight columns. The drums at 130 and 140 ms both fall in the
  // second, where 0.5 beats 0.1 and shows as "o". The two open hi-hats at 875 ms come with the
  // quiet one first, so a grid that kept the first hit would show "." instead. The snare at 1000
  // ms would need a ninth column.
  const std::string script = len1s +
                             "s_bd 0 100 1\n"
                             "s_bd 130 100 0.1\n"   // a ghost note in the second column
                             "s_bd 140 100 0.5\n"   // the louder of two in one column wins
                             "s_hho 875 100 0.2\n"  // of two at one time too, whichever comes first
                             "s_sd 500 100 0.7\n"
                             "s_hhc 0 50 0.4\n"
                             "s_hhc 250 50 0.2\n"
                             "s_hhc 500 50 0.4\n"
                             "s_hhc 750 50 0.2\n"
                             "s_hho 875 100 0.5\n"
                             "s_sd 1000 100 1\n";  // at the output's end: not shown
  EXPECT_EQ(
      check::format_grid(check(script)),
      "       0s\n"
      "bar    1\n"
      "s_bd   #o------\n"
      "s_sd   ----O---\n"
      "s_hhc  o-.-o-.-\n"
      "s_hho  -------o\n"
      "       one column = 1/4 beat at 120 bpm (125 ms); amplitude . below 0.3, o below 0.6, O below 1, # 1 "
      "or more\n");
  // The widest case, the full buffer: 80 columns, with a second mark at each eighth one. 9999 ms
  // divided by 125 is 79.99, so the hit lands in the last column, after 79 dashes. Row 0 holds the
  // seconds and row 1 the bars, so s_bd is row 2.
  const std::string grid = check::format_grid(check("len 10000 0 0\ns_bd 9999 10 2\n"));
  EXPECT_EQ(split_lines(grid)[0],
            "       0s      1s      2s      3s      4s      5s      6s      7s      8s      9s");
  EXPECT_EQ(split_lines(grid)[2], "s_bd   " + std::string(79, '-') + "#");
  EXPECT_EQ(check::format_grid(check("s_bd 0 100 1\n")), "grid: the output holds no samples\n");
}

// Straight sixteenths at a tempo, their start times typed to two decimals as
// a musician or a program writes them: a hat on every step, louder on the
// eighths, a bass drum on steps 0 and 8 (and 10 when `syncopated`), a snare
// on 4 and 12, in every bar.
std::string sixteenths(double bpm, int bars, bool syncopated) {
  // A sixteenth in milliseconds: a beat is 60000 / bpm and holds four of them, so 85 bpm gives
  // 176.47 and 174 bpm gives 86.21.
  const double step = 60000 / (bpm * 4);
  // Rounding to two decimals can put a hit slightly before its true place: step 3 at 85 bpm is
  // 529.4118 ms and is written 529.41. The grid must still show it in column 3, which is what
  // these scripts are made to test.
  const auto at = [](double t) {
    char s[32];
    std::snprintf(s, sizeof s, "%.2f", t);
    return std::string(s);
  };
  // The length covers exactly the requested bars, so the grid should have 16 columns per bar and
  // no partial one at the end.
  std::string script = "len " + at(16 * bars * step) + " 0 0\n";
  for (int j = 0; j < 16 * bars; ++j) {
    // The even steps are the eighths. At 0.4 they show as "o" and the others at 0.2 as ".", so a
    // hat that slips into a neighbouring column is visible in the row.
    script += "s_hhc " + at(j * step) + " 30 " + (j % 2 == 0 ? "0.4" : "0.2") + "\n";
    if (j % 8 == 0 || (syncopated && j % 16 == 10)) {
      script += "s_bd " + at(j * step) + " 200 1\n";
    }
    if (j % 8 == 4) {
      script += "s_sd " + at(j * step) + " 150 0.7\n";
    }
  }
  return script;
}

TEST(CheckGrid, AtTheMusicsTempo) {
  // The braces fill a grid_spec with the tempo and the steps per beat, matching the tempo of the
  // script. One bar of sixteenths then gives 16 columns with a mark in the right place for every
  // hit.
  EXPECT_EQ(
      check::format_grid(check(sixteenths(85, 1, false)), {85, 4}),
      "       0s   1s    2s\n"
      "bar    1\n"
      "s_bd   #-------#-------\n"
      "s_sd   ----O-------O---\n"
      "s_hhc  o.o.o.o.o.o.o.o.\n"
      "s_hho  ----------------\n"
      "       one column = 1/4 beat at 85 bpm (176.47 ms); amplitude . below 0.3, o below 0.6, O below 1, # "
      "1 or more\n");
  // Four bars at a faster tempo let small errors add up: if the column width were rounded, late
  // hits would drift out of their columns. The second marks fall between columns, so their spacing
  // varies by one.
  EXPECT_EQ(
      check::format_grid(check(sixteenths(174, 4, true)), {174, 4}),
      "       0s         1s          2s         3s          4s          5s\n"
      "bar    1               2               3               4\n"
      "s_bd   #-------#-#-----#-------#-#-----#-------#-#-----#-------#-#-----\n"
      "s_sd   ----O-------O-------O-------O-------O-------O-------O-------O---\n"
      "s_hhc  o.o.o.o.o.o.o.o.o.o.o.o.o.o.o.o.o.o.o.o.o.o.o.o.o.o.o.o.o.o.o.o.\n"
      "s_hho  ----------------------------------------------------------------\n"
      "       one column = 1/4 beat at 174 bpm (86.21 ms); amplitude . below 0.3, o below 0.6, O below 1, # "
      "1 or more\n");
  // Eighths at 85 bpm: two sixteenths share each column; the louder mark wins.
  const std::vector<std::string> eighths =
      split_lines(check::format_grid(check(sixteenths(85, 1, false)), {85, 2}));
  ASSERT_EQ(eighths.size(), 7U);
  EXPECT_EQ(eighths[4], "s_hhc  oooooooo");
  EXPECT_EQ(eighths[6].substr(0, 51), "       one column = 1/2 beat at 85 bpm (352.94 ms);");
  // A hit typed a millisecond early still lands in its column; two are too early.
  EXPECT_EQ(split_lines(check::format_grid(check("len 1000 0 0\ns_bd 124 100 1\ns_sd 123 100 1\n")))[2],
            "s_bd   -#------");
  // Column 1 begins at 125 ms. The snare at 123 ms is two milliseconds short and stays in column
  // 0, while the bass drum at 124 ms is already drawn in column 1.
  EXPECT_EQ(split_lines(check::format_grid(check("len 1000 0 0\ns_bd 124 100 1\ns_sd 123 100 1\n")))[3],
            "s_sd   #-------");
}

// --- The wide mix against a plain evaluation of the formulas ----------------

// The noise source as a value of its own, so the oracle leaves the program's
// state alone.
struct noise_source {
  // Zero is where the sequence begins for a whole script. The state carries over from voice to
  // voice, so one source has to serve all calls of a script in order.
  std::uint64_t state = 0;
  double next() {
    // Unsigned arithmetic, so the product and the sum wrap modulo 2 to the 64 without undefined
    // behaviour; the sequence depends on that wrap.
    state = state * synth::noise_mul + synth::noise_add;
    // Takes 31 bits of the state from bit 16 upwards and maps them onto -1 to 1, both ends
    // included: 0 gives -1 and 2147483647 gives 1.
    return 2.0 * static_cast<double>((state >> 16) & 0x7FFFFFFF) / 2147483647.0 - 1.0;
  }
};

// Goes through uint16_t to keep the low 16 bits, reads them as signed, and only then divides by 3,
// cutting towards zero. Thus 40000 becomes -25536 and then -8512; dividing first would give 13333.
std::int16_t reduce(std::int32_t m) {
  return static_cast<std::int16_t>(static_cast<std::int16_t>(static_cast<std::uint16_t>(m)) / 3);
}

// The integer values one voice computes, offset by offset, before any of them
// is taken modulo 65536; the open hi-hat's split offset holds both of its
// phases' values added.
std::vector<std::int64_t> voice_values(std::string_view name, std::int32_t length, float a,
                                       noise_source& noise) {
  // A negative length gives an empty vector here. Converted to size_t as it stands, it would ask
  // for an enormous one.
  std::vector<std::int64_t> v(static_cast<std::size_t>(std::max(length, 0)));
  const double scale = ((32000.0 * a) * 0.6366197723675814) * 5;
  if (name == "s_bd" || name == "s_sd") {
    // i / length is the share of the voice already played, so the exponent makes the bass drum
    // halve 24 times and the snare 18 times over its length, whatever that length is. Inside the
    // loop length is at least 1, so the division has a proper divisor.
    for (std::int32_t i = 0; i < length; ++i) {
      double B = 0;
      if (name == "s_bd") {
        const double A = std::atan(std::sin((314.1592653589793 * i) / 44100) * 0.2);
        B = std::atan(std::pow(0.5, 24.0 * i / length) * ((3.183098861837907 * A) * 0.2));
      } else {
        // One draw per sample, used twice: it shifts the sine's phase and is added as noise.
        // Drawing separately for the two uses would give other values and also move the noise of
        // all later voices.
        const double n = noise.next();
        const double A = std::atan((std::sin(((i + n * 5) * 753.9822368615503) / 44100) + 0.4 * n) * 0.05);
        B = std::atan(std::pow(0.5, 18.0 * i / length) * ((6.366197723675814 * A) * 0.2));
      }
      // Stored as a full 32-bit integer and not cut to 16 bits, since the mix under test is
      // compared before wrapping.
      v[static_cast<std::size_t>(i)] = synth::to_i32(B * scale);
    }
    return v;
  }
  // Shared by both hi-hats. Each output is the current reduced value plus twice the one before it,
  // and t1 starts from 0 in each phase, so nothing carries over from the body to the tail. The
  // values are added with +=, which is what lets two phases meet on one offset.
  const auto phase = [&](std::int64_t from, std::int64_t count, auto level) {
    std::int16_t t1 = 0;
    for (std::int64_t i = 0; i < count; ++i) {
      // The noise is cut to an integer before the decay is applied, and the product is cut again
      // on the next line. Joining the two steps would change the low digits.
      const std::int32_t k = synth::to_i32((32000.0 * a) * noise.next());
      const std::int16_t t = reduce(synth::to_i32(level(static_cast<double>(i), k)));
      v[static_cast<std::size_t>(from + i)] += t + 2 * t1;
      t1 = t;
    }
  };
  const double n = length;
  if (name == "s_hhc") {
    // The closed hi-hat is a single phase with one draw per sample, halving 24 times over its
    // length.
    phase(0, length, [n](double i, std::int32_t k) { return std::pow(0.5, 24.0 * i / n) * k; });
  } else if (length > 0) {
    // The widening comes before the multiplication because nine times a large 32-bit length would
    // overflow. For any length of at least 1 the result is at most length - 1, so offset J exists.
    const std::int64_t J = 9 * static_cast<std::int64_t>(length) / 10;
    // The level the tail starts from, taken from the body's own decay at nine tenths of the way,
    // so that the tail continues near where the body leaves off.
    const double L = std::pow(0.5, ((0.9 * (length - 1)) * 2.4) / n);
    // The body covers offsets 0 to J and the tail J to length - 1, so J gets a value from each and
    // the voice draws length + 1 times. With 13 samples J is 11: twelve draws for the body and two
    // for the tail. The tail's own count restarts at 0.
    phase(0, J + 1, [n](double i, std::int32_t k) { return std::pow(0.5, (2.4 * i) / n) * k; });
    phase(J, length - J, [n, L](double i, std::int32_t k) { return std::pow(0.5, 24.0 * i / n) * (L * k); });
  }
  return v;
}

// The output's exact mix, voice by voice from the check's own record of the
// calls (whose agreement with the renderer is tested below).
std::vector<std::int64_t> oracle_mix(const checked& k) {
  const check::check_report& r = k.r;
  std::vector<std::int64_t> mix(static_cast<std::size_t>(r.steps), 0);
  // A single source for the whole script, outside the loop, because a voice's noise depends on how
  // many draws came before it.
  noise_source noise;
  for (const check::voice_call& c : k.calls) {
    const std::string_view name = script::name_of(c.hit.voice);
    // The values are computed before deciding whether the voice counts. A cleared voice has still
    // used its draws, and skipping the work would shift the noise of each voice after it.
    const std::vector<std::int64_t> v = voice_values(name, c.hit.length, c.hit.ampl, noise);
    // A call with fewer clears than the script has "len" lines was followed by another "len",
    // which wiped what it had added.
    if (c.clears < r.len_lines) {
      continue;
    }
    for (std::size_t i = 0; i < v.size(); ++i) {
      // Voices may begin before the output or run past its end, so the position is formed in 64
      // bits and tested at both ends; the parts outside are dropped without shifting the rest.
      const std::int64_t pos = c.hit.start + static_cast<std::int64_t>(i);
      if (pos >= 0 && pos < r.steps) {
        mix[static_cast<std::size_t>(pos)] += v[i];
      }
    }
  }
  return mix;
}

TEST(CheckMix, ExactValuesOfLoudVoices) {
  std::string hats = "len 1000 0 0\n";
  // The others start 15 ms apart and last 0.3 ms, so they stand alone and a wrap at their split
  // offset cannot come from a neighbour. The early ones start at -0.1 ms, which is sample -4, so
  // their split offset 11 lands on output sample 7.
  for (int k = 0; k < 60; ++k) {
    // 13 samples each (J = 11); every fourth starts 4 samples before 0 ms.
    hats += "s_hho " + (k % 4 == 0 ? "-0.1"s : std::to_string(k * 15)) + " 0.3 40\n";
  }
  // The amplitudes go far beyond musical use on purpose: 1e39 is too large for a float and arrives
  // as infinity, and 300000 drives the values towards the ends of a 32-bit integer. The mix must
  // agree with the formulas there as well.
  const std::vector<std::pair<const char*, std::string>> scripts = {
      {"two drums and a hat overlap", len1s + "s_bd 0 200 2\ns_hhc 0 10 0.2\ns_bd 2 200 2\n"},
      {"bass drum alone beyond 16 bits", len1s + "s_bd 0 200 4\ns_bd 300 100 -7.5\n"},
      {"bass drums near the 32-bit end", len1s + "s_bd 0 100 100000\ns_bd 200 100 300000\n"},
      {"infinite amplitude", len1s + "s_bd 0 100 1e39\ns_sd 200 100 -1e39\n"},
      {"loud snares and hats", len1s + "s_sd 0 100 6\ns_hhc 0 100 3\ns_sd 50 100 -60\ns_hho 300 50 5\n"},
      {"open hi-hats whose split sample leaves 16 bits", hats},
      {"overlaps after a clear", "s_sd 0 500 3\nlen 1000 0 0\ns_bd 0 300 2\ns_bd 1 300 2\ns_sd 3 300 1\n"},
  };
  for (const auto& [what, script] : scripts) {
    const checked k = check_calls(script);
    const check::check_report& r = k.r;
    const std::vector<std::int64_t> expected = oracle_mix(k);
    // Compares the unwrapped 64-bit sums, sample by sample, so an error of a multiple of 65536,
    // inaudible in the file, still fails.
    EXPECT_EQ(r.mix, expected) << what;
    // Counted again from the oracle's values, so that the report's count and its first wrapped
    // position are judged against something other than the report itself.
    std::int64_t wrapped = 0;
    std::int64_t first = -1;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (expected[i] < -32768 || expected[i] > 32767) {
        first = first < 0 ? static_cast<std::int64_t>(i) : first;
        ++wrapped;
      }
    }
    // Guards the table: a row in which nothing wraps would no longer test what it is there for.
    EXPECT_GT(wrapped, 0) << what;
    EXPECT_EQ(r.wrapped, wrapped) << what;
    EXPECT_EQ(r.first_wrap, first) << what;
  }
  // The open hi-hats above must include a split sample that leaves 16 bits
  // on its own, the case that needs the body's values.
  const checked k = check_calls(hats);
  bool split_wraps = false;
  bool split_wraps_after_negative_start = false;
  // Replays the noise from the beginning over all calls. That is right only because this script
  // holds nothing but open hi-hats, so the fixed name "s_hho" fits each call.
  noise_source noise;
  for (const check::voice_call& c : k.calls) {
    const std::vector<std::int64_t> v = voice_values("s_hho", c.hit.length, c.hit.ampl, noise);
    // The value where body and tail meet, offset 11 for these 13-sample hats, judged alone and
    // before mixing.
    const std::int64_t j = v[static_cast<std::size_t>(9 * c.hit.length / 10)];
    const bool wraps = j < -32768 || j > 32767;
    // Two flags because a hat that starts before 0 ms has lost its first values when the split
    // offset is reached, which is a separate situation from a whole one.
    split_wraps = split_wraps || (wraps && c.hit.start >= 0);
    split_wraps_after_negative_start = split_wraps_after_negative_start || (wraps && c.hit.start < 0);
  }
  EXPECT_TRUE(split_wraps);
  EXPECT_TRUE(split_wraps_after_negative_start);
}

// A time in milliseconds, as a float, that drumwav converts to sample s.
float ms_for(std::int32_t s) {
  // Begins in the middle of the sample's interval. The conversion drops fractions towards zero, so
  // for a negative s this first guess is one sample too high: for -1000 it gives -999.5, which
  // converts to -999.
  float t = static_cast<float>((s + 0.5) / 44.1);
  // Moves by one representable float at a time until the conversion gives s, first down and then
  // up, so the result holds whatever rounding the float introduced. Around 10800 ms a step is
  // about 0.001 ms, so half a sample takes roughly a dozen steps.
  while (script::ms_to_samples(t) > s) {
    t = std::nextafter(t, -1e30F);
  }
  while (script::ms_to_samples(t) < s) {
    t = std::nextafter(t, 1e30F);
  }
  return t;
}

// Nine significant digits are enough to read any float back unchanged, so the script carries
// exactly the value that ms_for found.
std::string ms_text(float t) {
  char s[48];
  std::snprintf(s, sizeof s, "%.9g", static_cast<double>(t));
  return s;
}

// The open hi-hat's split offset J receives the last body value and the
// first tail value, whose sum can leave 16 bits on its own. Placed just inside
// and just outside either end of the buffer, at both signs.
TEST(CheckMix, OpenHatSplitOffsetAtTheBuffersEdges) {
  constexpr std::int32_t length = 529200;  // 12 s; J = 476280
  // The product is 4762800, far inside 32 bits, so this needs no widening like the oracle's.
  constexpr std::int32_t J = 9 * length / 10;
  // The output position where the split sample falls: one before the first sample, the first two,
  // the last two of the buffer and one past it. The voice's start is this minus J, which is
  // negative in all six cases.
  for (const std::int32_t split : {-1, 0, 1, synth::capacity - 2, synth::capacity - 1, synth::capacity}) {
    for (const char* ampl : {"131", "-131", "5.5", "-5.5"}) {
      const std::string script = "len 10000 0 0\ns_hho " + ms_text(ms_for(split - J)) + " " +
                                 ms_text(ms_for(length)) + " " + ampl + "\n";
      const checked k = check_calls(script);
      const check::check_report& r = k.r;
      ASSERT_EQ(k.calls.size(), 1U);
      // Checks that the text conversion kept the sample. One sample off would move the split to
      // the other side of the edge while the rest of the test could still pass.
      ASSERT_EQ(k.calls[0].hit.start, split - J) << script;
      const std::vector<std::int64_t> expected = oracle_mix(k);
      EXPECT_EQ(r.mix, expected) << script;
      // Zero is a valid answer here, unlike in the loud-voices test, because some of these
      // placements leave the split sample outside the output.
      std::int64_t wrapped = 0;
      for (const std::int64_t x : expected) {
        wrapped += x < -32768 || x > 32767 ? 1 : 0;
      }
      EXPECT_EQ(r.wrapped, wrapped) << script;
    }
  }
}

// Outside the buffer the check evaluates a voice's values one by one; inside
// it they must equal what the renderers add to the exact mix, for every
// voice, after other voices have drawn noise, at any offset range.
TEST(CheckMix, ValuesOutsideTheBufferFollowTheRenderers) {
  // A fixed seed makes the scripts repeat from run to run. The generator's numbers are set by the
  // C++ standard, but the distributions are left to the library, so another library may draw other
  // voices.
  std::mt19937 rng(20261222);
  for (int k = 0; k < 80; ++k) {
    // Walks through the voices in turn, so 80 rounds give each of them equal attention.
    const script::command& v =
        script::commands[synth::all_voices[static_cast<std::size_t>(k) % synth::voice_count]];
    const float length_ms = std::uniform_real_distribution<float>(1, 400)(rng);
    const float start_ms = std::uniform_real_distribution<float>(-100, 1200)(rng);
    const float ampl = std::uniform_real_distribution<float>(-150, 150)(rng);
    // The snare before "len" is cleared and adds nothing to the mix, yet it uses its noise draws,
    // so the voice under test begins in the middle of the noise sequence.
    const std::string script = "s_sd 0 10 1\nlen 1500 0 0\n" + std::string(v.name) + " " + ms_text(start_ms) +
                               " " + ms_text(length_ms) + " " + ms_text(ampl) + "\n";
    const checked both = check_calls(script);
    const check::check_report& r = both.r;
    ASSERT_EQ(both.calls.size(), 2U);
    // The second call is the voice under test; the first is the cleared snare.
    const check::voice_call& c = both.calls[1];
    std::uint64_t noise = 0;
    // 10 ms are 441 samples and a snare draws once per sample, so this brings a fresh source to
    // where the second voice starts.
    synth::noise_skip(noise, 441);  // the draws of the snare on line 1
    const synth::state_ptr scratch = synth::make_render_state();
    // Offsets within the voice, not output positions: from the first one at or after 0 ms up to
    // the one where the output or the voice ends. For a start of -100, lo is 100.
    const std::int64_t lo = std::max<std::int64_t>(0, -c.hit.start);
    const std::int64_t hi = std::min<std::int64_t>(c.hit.length, r.steps - c.hit.start);
    // The drawn voice has to reach into the output; an empty range would give nothing to compare,
    // and the distribution below needs a valid one.
    ASSERT_LT(lo, hi) << script;
    // Starts somewhere in the first half of the range, so the function has to produce values from
    // the middle of a voice and at least about half of them remain to be compared.
    const std::int64_t from = lo + std::uniform_int_distribution<std::int64_t>(0, (hi - lo) / 2)(rng);
    const std::vector<std::int64_t> values =
        check::voice_values(*scratch, v.voice, c.hit.length, c.hit.ampl, noise, from, hi);
    // Adds the voice's start to turn offsets into output positions. Nothing else sounds in this
    // script, so the mix there is the one voice's values.
    const std::vector<std::int64_t> rendered(r.mix.begin() + (c.hit.start + from),
                                             r.mix.begin() + (c.hit.start + hi));
    EXPECT_EQ(values, rendered) << script;
    if (v.voice != synth::voice::bd) {
      EXPECT_EQ(scratch->noise, 0U) << "the lent state's noise source is left alone";
    }
  }
}

// --- Agreement with the renderer ---------------------------------------------

std::vector<std::tuple<synth::voice, std::int32_t, std::int32_t, float>> recorded;

// Stands in for a renderer with the same signature and writes down its arguments instead of
// producing sound. The voice is a template argument since a plain function is not told which voice
// it serves, and the calls go to a global for the same reason.
template <synth::voice K>
void record(synth::render_state& /*r*/, std::int32_t start, std::int32_t length, double ampl) {
  // The amplitude arrives as a double and is stored as a float so that it can be compared exactly
  // with the float kept in the check's own record.
  recorded.emplace_back(K, start, length, static_cast<float>(ampl));
}

// The order matters: each place in the list belongs to one voice, and exchanging two would record
// calls under the wrong name.
const script::command_table recording =
    script::with_renderers({{{record<synth::voice::bd>, record<synth::voice::sd>, record<synth::voice::hhc>,
                              record<synth::voice::hho>}}});

// Random scripts in the script's own grammar and just outside it: known and
// unknown names, every number form, tabs, carriage returns, missing and extra
// numbers, and now and then a line that stops the run.
std::string random_script(std::mt19937& rng) {
  const auto pick = [&](const auto& options) { return options[rng() % options.size()]; };
  // Names repeat to set their weight: the four voices and "len" come up twice as often as each
  // wrong name. The empty name makes a line that begins with its separator.
  const std::vector<std::string> names = {"s_bd",  "s_sd", "s_hhc", "s_hho", "s_bd", "s_sd", "s_hhc",
                                          "s_hho", "len",  "len",   "S_BD",  "s_b",  "",     "lenx"};
  const std::vector<std::string> starts = {"0",    "125",   "250.5", "999.99", "-40",  "1e3", "5e2",
                                           "9900", "1.5e4", ".5",    "2.",     "+300", "inf", "0x10"};
  const std::vector<std::string> lengths = {"0",   "1",    "0.02", "60",  "200",
                                            "240", "-100", "1000", "3e2", "12000"};
  const std::vector<std::string> ampls = {"0", "0.25", "0.5", "1",   "1.5",  "3",
                                          "5", "-1",   "40",  "1e5", "1e39", "nan"};
  // The empty gap joins two numbers: "125" and "200" become "125200", which leaves the line one
  // number short unless a sign or a second point separates them.
  const std::vector<std::string> gaps = {" ", " ", " ", "  ", "\t", " \t", ""};
  const std::vector<std::string> ends = {"\n", "\n", "\n", "\r\n", " extra\n", "\n\n", "  \n"};
  std::string s;
  const int lines = 1 + static_cast<int>(rng() % 24);
  for (int l = 0; l < lines; ++l) {
    // One roll from 0 to 99 decides how far a line departs from the grammar. Values 0 and 1 give a
    // whole line without a space, 2 and 3 a tab after the name, and everything below 8 that gets
    // further has zero or one number after the first instead of two.
    const unsigned roll = rng() % 100;
    if (roll < 2) {
      s += pick(std::vector<std::string>{"x\n", "s_bd\t0\t100\t1\n", "len\n"});
      continue;
    }
    const std::string name = pick(names);
    s += name + (roll < 4 ? "\t" : " ");
    const bool is_len = name == "len";
    // Lengths for "len" come from their own list, with a negative one, zero and one beyond the
    // buffer. Drawing them from the start times would seldom give a useful output.
    s += is_len ? pick(std::vector<std::string>{"1000", "2000", "500", "10000", "-5", "20000", "0"})
                : pick(starts);
    const int more = roll < 8 ? static_cast<int>(rng() % 2) : 2;
    if (more >= 1) {
      s += pick(gaps) + (is_len ? "0" : pick(lengths));
    }
    if (more >= 2) {
      s += pick(gaps) + (is_len ? "0" : pick(ampls));
    }
    s += pick(ends);
  }
  return s;
}

std::vector<std::string> corpus() {
  std::vector<std::string> scripts;
  // Takes every entry of the directory, whatever its extension, so the drum tabs and MIDI files
  // kept there serve as input that is no script.
  for (const auto& e : std::filesystem::directory_iterator(DRUMWAV_EXAMPLES_DIR)) {
    const auto bytes = testing_support::read_file(e.path().string());
    scripts.emplace_back(bytes->begin(), bytes->end());
  }
  // The fixed seed gives the same 250 scripts in each run, so a failure can be repeated; the
  // failing script is also printed with it.
  std::mt19937 rng(20261221);
  for (int k = 0; k < 250; ++k) {
    scripts.push_back(random_script(rng));
  }
  return scripts;
}

TEST(CheckAgreement, SameCallsAndSameSamplesAsTheRenderer) {
  temp_dir dir;
  const std::string wav = dir.file("out.wav");
  int stopped = 0;
  for (const std::string& script : corpus()) {
    // Each script takes three ways through the code: the check, the renderer's interpreter with
    // recording functions in place of the voices, and the real program. They must agree on the
    // calls, on the stop and on the samples.
    const checked k = check_calls(script);
    const check::check_report& r = k.r;

    // The calls the renderer's own interpreter makes.
    recorded.clear();
    const synth::state_ptr state = synth::make_render_state();
    // A new reader over the same bytes, because the one inside check_calls has been read to its
    // end.
    script::line_reader in(std::span(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()));
    const script::outcome o = script::read_com(*state, in, recording);
    const std::int32_t steps = state->steps;
    // Equal counts are required before the loop, which indexes the check's calls by the position
    // in the recorded list.
    ASSERT_EQ(k.calls.size(), recorded.size()) << script;
    EXPECT_EQ(r.voice_lines, static_cast<std::int64_t>(recorded.size())) << script;
    for (std::size_t j = 0; j < recorded.size(); ++j) {
      const check::voice_call& c = k.calls[j];
      // Exact comparison of the floats is intended. Both sides convert the same text, and an
      // amplitude such as 1e39 becomes infinity on both and compares equal.
      EXPECT_EQ(std::make_tuple(c.hit.voice, c.hit.start, c.hit.length, c.hit.ampl), recorded[j]) << script;
    }
    EXPECT_EQ(r.stopped, o == script::outcome::data_missing) << script;

    // The file the real program writes.
    const run_result d = testing_support::run_drumwav(wav, script);
    // The output path is the same for all scripts. After a stop drumwav writes no file, so what
    // lies there may come from an earlier script; the loop moves on without reading it.
    if (r.stopped) {
      ++stopped;
      EXPECT_EQ(d.status, 255) << script;
      EXPECT_EQ(d.out, "error : data missing\n") << script;
      EXPECT_EQ(check::check_status(r), 2);
      continue;
    }
    ASSERT_EQ(d.status, 0) << script;
    EXPECT_EQ(r.steps, steps);
    const std::vector<std::int16_t> samples = testing_support::samples_of(*testing_support::read_file(wav));
    ASSERT_EQ(samples.size(), r.mix.size()) << script;
    // Differences are counted and checked once, since a single failed mix could otherwise print up
    // to 441000 messages.
    std::size_t differ = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // Masking keeps the low 16 bits of the 64-bit sum, for negative ones too, and the casts read
      // them as signed: 40000 becomes -25536 and -40000 becomes 25536, as in a 16-bit file.
      differ += samples[i] != static_cast<std::int16_t>(static_cast<std::uint16_t>(r.mix[i] & 0xFFFF));
    }
    EXPECT_EQ(differ, 0U) << script;
  }
  EXPECT_GT(stopped, 5);  // the corpus exercises the stop
}

// Each example renders to the reference renderer's bytes, in drumwav and in
// the check's mix taken modulo 65536, and checks clean (but for the layering
// example, which clears part of itself on purpose).
TEST(CheckExamples, RenderAndCheck) {
  temp_dir dir;
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator(DRUMWAV_EXAMPLES_DIR)) {
    if (e.path().extension() != ".txt") {
      continue;  // drumwav-import's inputs (.tab, .mid) are no scripts
    }
    ++count;
    const std::string path = e.path().string();
    const auto script_bytes = testing_support::read_file(path);
    ASSERT_TRUE(script_bytes.has_value()) << path;
    const std::string script(script_bytes->begin(), script_bytes->end());
    // The expected file comes from a separate renderer, so the program and the check are each
    // measured against it and not just against one another.
    const std::vector<std::uint8_t> expected = reference::render(script, reference::commands);
    // A plain WAV header is 44 bytes long, so anything above that means there are samples; the
    // next check adds that they are not all zero. An empty or silent result would make the
    // comparisons below meaningless.
    ASSERT_GT(expected.size(), 44U) << path;
    const std::vector<std::int16_t> expected_samples = testing_support::samples_of(expected);
    EXPECT_TRUE(std::any_of(expected_samples.begin(), expected_samples.end(), [](std::int16_t x) {
      return x != 0;
    })) << path;

    const run_result d =
        run({testing_support::drumwav_path(), dir.file("out.wav")}, testing_support::input_from(path));
    EXPECT_EQ(d.status, 0) << path;
    EXPECT_EQ(d.out, "end\n\n") << path;
    // Wrapped in EXPECT_TRUE so that a mismatch does not print two whole files. A file that could
    // not be read is an empty optional, which compares unequal and so fails as well.
    EXPECT_TRUE(testing_support::read_file(dir.file("out.wav")) == expected) << path;

    const check::check_report r = check(script);
    ASSERT_EQ(r.mix.size(), expected_samples.size()) << path;
    // The sizes were asserted equal just before, so one index serves both. ASSERT stops at the
    // first wrong sample and gives its position.
    for (std::size_t i = 0; i < r.mix.size(); ++i) {
      ASSERT_EQ(static_cast<std::int16_t>(static_cast<std::uint16_t>(r.mix[i] & 0xFFFF)), expected_samples[i])
          << path << " sample " << i;
    }

    const run_result c = run({check_exe(), path}, testing_support::no_input());
    const std::vector<std::string> lines = split_lines(c.out);
    ASSERT_FALSE(lines.empty()) << path;
    if (e.path().filename() == "layers.txt") {
      const auto cleared = [&](int line, const char* at) {
        return path + ":" + std::to_string(line) + ": warning: s_sd at " + at +
               R"( ms is not heard: the "len" on line 3 clears it (its noise draws still change the voices after it))";
      };
      EXPECT_EQ(c.status, 1) << c.out;
      ASSERT_EQ(lines.size(), 3U) << c.out;
      EXPECT_EQ(lines[0], cleared(1, "500"));
      EXPECT_EQ(lines[1], cleared(2, "1500"));
    } else {
      EXPECT_EQ(c.status, 0) << c.out;
      EXPECT_EQ(lines.size(), 1U) << c.out;
    }
    EXPECT_NE(lines.back().find(": summary: "), std::string::npos);
  }
  // Without a minimum, a wrong or empty directory would let the test pass with nothing compared.
  EXPECT_GE(count, 4);
}

// --- The program ---------------------------------------------------------------

TEST(CheckProgram, ExitStatusesAndMessages) {
  temp_dir dir;
  const std::string clean = dir.file("clean.txt");
  testing_support::write_file(clean, len1s + "s_bd 0 100 1\n");
  // Standard input is given for every row, empty where the script comes from a file. Only the
  // first line of the output is compared; the rest of the report is covered by the findings tests.
  struct program_case {
    const char* what;
    std::vector<std::string> args;
    std::string in;
    int status;
    std::string first_line;
  };
  const std::string exe = check_exe();
  // The statuses separate the outcomes: 0 for a clean script, help and version, 1 for warnings, 2
  // for a stop, 3 for input that cannot be opened or read, 4 for a bad command line. "--help" wins
  // over an unknown option after it, and "--bpm" brings the grid without "--grid", as the first
  // line "       0s" shows.
  const std::vector<program_case> cases = {
      {"clean file",
       {exe, clean},
       "",
       0,
       clean + ": summary: 1000 ms; heard s_bd 1, s_sd 0, s_hhc 0, s_hho 0; 0 samples wrapped; peak -14.2 "
               "dBFS; 0 errors, 0 warnings"},
      {"standard input",
       {exe},
       "S_BD 0 1 1\n",
       1,
       R"(<stdin>:1: warning: line skipped: unknown name "S_BD"; did you mean "s_bd"? (case matters))"},
      {"dash is standard input",
       {exe, "-"},
       "len 0 0 0\n",
       1,
       R"(<stdin>:1: warning: "len" of 0 ms is the last one and gives the file no samples)"},
      {"after --",
       {exe, "--", clean},
       "",
       0,
       clean + ": summary: 1000 ms; heard s_bd 1, s_sd 0, s_hhc 0, s_hho 0; 0 samples wrapped; peak -14.2 "
               "dBFS; 0 errors, 0 warnings"},
      {"stops",
       {exe},
       "len 100 0 0\ns_bd\n",
       2,
       R"(<stdin>:2: error: no space on this line: drumwav stops here with "error : data missing" and writes no file; nothing after it is read)"},
      {"missing file",
       {exe, dir.file("none.txt")},
       "",
       3,
       dir.file("none.txt") + ": error: cannot open: No such file or directory"},
      {"a directory",
       {exe, dir.path().string()},
       "",
       3,
       dir.path().string() + ": error: cannot read: Is a directory"},
      {"unknown option", {exe, "--gird"}, "", 4, "drumwav-check: unknown option --gird"},
      {"two scripts", {exe, clean, clean}, "", 4, "drumwav-check: one script at a time"},
      {"help",
       {exe, "--help", "--bogus"},
       "",
       0,
       "Usage: drumwav-check [--grid] [--bpm N] [--steps-per-beat K] [SCRIPT]"},
      {"tempo", {exe, "--bpm", "85", "--steps-per-beat=2", clean}, "", 0, "       0s"},
      {"tempo without a number",
       {exe, "--bpm"},
       "",
       4,
       "drumwav-check: --bpm wants a number of beats per minute from 1 to 1000"},
      {"tempo too fast",
       {exe, "--bpm=1001", clean},
       "",
       4,
       "drumwav-check: --bpm wants a number of beats per minute from 1 to 1000"},
      {"tempo with a unit",
       {exe, "--bpm", "85bpm", clean},
       "",
       4,
       "drumwav-check: --bpm wants a number of beats per minute from 1 to 1000"},
      {"no steps",
       {exe, "--steps-per-beat", "0", clean},
       "",
       4,
       "drumwav-check: --steps-per-beat wants a whole number from 1 to 64"},
      {"half a step",
       {exe, "--steps-per-beat", "1.5", clean},
       "",
       4,
       "drumwav-check: --steps-per-beat wants a whole number from 1 to 64"},
      {"version", {exe, "--version"}, "", 0, "drumwav-check 2.0.0"},
      {"grid", {exe, "--grid", clean}, "", 0, "       0s"},
  };
  for (const program_case& c : cases) {
    const run_result r = run(c.args, input(c.in));
    EXPECT_EQ(r.status, c.status) << c.what;
    // Errors belong to the report and go to standard output, command-line mistakes included, so
    // standard error has to stay empty in all rows.
    EXPECT_EQ(r.err, "") << c.what;
    const std::vector<std::string> lines = split_lines(r.out);
    ASSERT_FALSE(lines.empty()) << c.what;
    EXPECT_EQ(lines.front(), c.first_line) << c.what;
  }
}

// The report is the program's only output: when standard output cannot take
// it (a full device), the exit status says so, whether the failure comes at
// a write (a report longer than any buffer) or only at the final flush.
TEST(CheckProgram, ReportThatCannotBeWritten) {
  temp_dir dir;
  const std::string small = dir.file("small.txt");
  testing_support::write_file(small, len1s + "s_bd 0 100 1\n");
  const std::string large = dir.file("large.txt");
  std::string skipped;
  // None of these lines is a "len", which later adds one finding to the 20000 warnings.
  for (int k = 0; k < 20000; ++k) {
    skipped += "S_BD 0 1 1\n";  // a warning of 80-odd bytes each
  }
  testing_support::write_file(large, skipped);
  const std::string exe = check_exe();
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"a short report", {small}},
      {"a report of 1.7 MB", {large}},
      {"the grid", {"--grid", small}},
      {"a script that cannot be opened", {dir.file("none.txt")}},
      {"help", {"--help"}},
      {"version", {"--version"}},
      {"bad command line", {"--gird"}},
  };
  for (const auto& [what, args] : cases) {
    // The shell takes the program as $0 and its arguments as $@, so paths with spaces stay whole.
    // exec replaces the shell, so the status seen is the program's own. /dev/full refuses every
    // write with "no space left on device"; small outputs meet that only when the buffer is
    // flushed.
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/full", exe};
    argv.insert(argv.end(), args.begin(), args.end());
    const run_result r = run(argv, input(""));
    // Failing to write outranks the usual status: help would be 0 and the bad option 4, yet both
    // must give 3 here.
    EXPECT_EQ(r.status, 3) << what;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_EQ(r.err, "") << what;
  }
  // The same programs with somewhere to write still say what they said.
  EXPECT_EQ(run({exe, small}, input("")).status, 0);
  // The large report again, now to a pipe that is read: it must come through whole, with the
  // ordinary status for warnings.
  const run_result full = run({exe, large}, input(""));
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(split_lines(full.out).size(), 20002U);  // the warnings, "no len" and the summary
}

// A tab or a MIDI file given by mistake: the report begins with a note that
// names the format and the command that converts it; a script gets none,
// even one that stops drumwav.
TEST(CheckProgram, ATabOrAMidiFileIsNamedWithItsConversion) {
  temp_dir dir;
  const std::string examples = DRUMWAV_EXAMPLES_DIR;
  const std::string spaced = dir.file("my beat.tab");
  // The space in the name is deliberate: the suggested command has to quote it to be usable in a
  // shell.
  testing_support::write_file(spaced, "HH|x-x-x-x-|\nSD|----o---|\nBD|o-------|\n");
  const std::string stops = dir.file("stops.txt");
  // The last line has no space, so drumwav stops at it. That shows that stopping alone does not
  // bring the note; the content has to look like a tab or a MIDI file.
  testing_support::write_file(stops, len1s + "s_bd 0 100 1\ns_sd\n");
  const std::string exe = check_exe();
  struct note_case {
    const char* what;
    std::vector<std::string> argv;
    // Kept per row because the MIDI case reads from a file on standard input. No file name is
    // known then, so the suggested command has none to repeat.
    testing_support::stdin_spec in;
    std::string first_line;  // "" when no note is expected
  };
  const std::string rock = examples + "/rock.tab";
  const std::string groove = examples + "/groove.mid";
  const std::vector<note_case> cases = {
      {"a tab",
       {exe, rock},
       input(""),
       rock + ": note: this is a drum tab, not a script; drumwav-import converts it: drumwav-import " + rock +
           " > " + rock + ".txt"},
      {"a MIDI file",
       {exe, groove},
       input(""),
       groove + ": note: this is a MIDI file, not a script; drumwav-import converts it: drumwav-import " +
           groove + " > " + groove + ".txt"},
      {"a name that needs quoting",
       {exe, spaced},
       input(""),
       spaced + ": note: this is a drum tab, not a script; drumwav-import converts it: drumwav-import '" +
           spaced + "' > '" + spaced + ".txt'"},
      {"a MIDI file on standard input",
       {exe},
       testing_support::input_from(groove),
       "<stdin>: note: this is a MIDI file, not a script; drumwav-import converts it from the same standard "
       "input: drumwav-import > script.txt"},
      {"a script that stops drumwav", {exe, stops}, input(""), ""},
      {"a script", {exe, examples + "/rock.txt"}, input(""), ""},
  };
  for (const note_case& c : cases) {
    const run_result r = run(c.argv, c.in);
    const std::vector<std::string> lines = split_lines(r.out);
    ASSERT_FALSE(lines.empty()) << c.what;
    // Every note contains "not a script", so its absence anywhere in the output shows that none
    // was printed, not merely that the first line is something else.
    if (c.first_line.empty()) {
      EXPECT_EQ(r.out.find("not a script"), std::string::npos) << c.what << ":\n" << r.out;
    } else {
      EXPECT_EQ(lines.front(), c.first_line) << c.what;
      EXPECT_EQ(r.status, 2) << c.what;  // drumwav would stop at its first line
    }
  }
}

// The README shows drumwav-check sessions as indented blocks: "$ cat NAME"
// followed by a script, "$ drumwav-check [OPTIONS] NAME" followed by what it
// prints. Each shown report must be what the program prints today.
TEST(CheckDocs, ReadmeSessionsMatchTheProgram) {
  const auto readme = testing_support::read_file(std::string(DRUMWAV_EXAMPLES_DIR) + "/../README.md");
  ASSERT_TRUE(readme.has_value());
  const std::string prompt = "    $ ";
  // The scripts by name, as shown so far. A session must therefore come after the "cat" that shows
  // its script, unless the name is a file of the project.
  std::map<std::string, std::string> files;  // scripts shown with cat
  std::string command;
  std::string shown;
  int sessions = 0;
  // Handles the command gathered so far together with the text shown under it, then clears both.
  // It runs at the next prompt, at a line that leaves the block and once at the end; with no
  // command pending it does nothing.
  const auto finish = [&] {
    if (command.rfind("drumwav-check ", 0) == 0) {
      std::istringstream words(command);
      std::vector<std::string> args;
      for (std::string w; words >> w;) {
        args.push_back(w);
      }
      bool grid = false;
      check::grid_spec tempo;
      // Begins after the program's name and ends before the last word, the script, so args[k + 1]
      // exists. The values are read only when written as a separate word, as in "--bpm 85".
      for (std::size_t k = 1; k + 1 < args.size(); ++k) {
        // A tempo option alone turns the grid on, as in the program itself.
        grid = grid || args[k] == "--grid" || args[k] == "--bpm" || args[k] == "--steps-per-beat";
        if (args[k] == "--bpm") {
          tempo.bpm = std::stod(args[k + 1]);
        } else if (args[k] == "--steps-per-beat") {
          tempo.steps_per_beat = std::stoi(args[k + 1]);
        }
      }
      const std::string name = args.back();
      // The lookup creates an empty entry when the README has not shown the script; the name is
      // then taken as a path from the project's root.
      std::string script = files[name];
      if (script.empty()) {
        const auto bytes = testing_support::read_file(std::string(DRUMWAV_EXAMPLES_DIR) + "/../" + name);
        // Inside a lambda a failed ASSERT leaves only the lambda, and the loop over the README
        // goes on with the next line.
        ASSERT_TRUE(bytes.has_value()) << name;
        script.assign(bytes->begin(), bytes->end());
      }
      // The report is made in this process from the README's own text, so the comparison depends
      // on the formatter alone. The name appears in each line as it was typed.
      EXPECT_EQ(check::format_report(check(script), name, grid, tempo), shown) << command;
      ++sessions;
    } else if (command.rfind("cat ", 0) == 0) {
      files[command.substr(4)] = shown;
    }
    command.clear();
    shown.clear();
  };
  for (const std::string& line : split_lines(std::string(readme->begin(), readme->end()))) {
    // The prompt has to be tested first: it also begins with four spaces and would otherwise be
    // added to the output of the command before it.
    if (line.rfind(prompt, 0) == 0) {
      finish();
      command = line.substr(prompt.size());
    } else if (!command.empty() && line.rfind("    ", 0) == 0) {
      // The indent belongs to the README and is removed; the newline that split_lines dropped is
      // put back, since the report has one after each line.
      shown += line.substr(4) + "\n";
    } else {
      finish();
    }
  }
  // A README that ends inside a block has no later line to close it, so its last session is
  // handled here.
  finish();
  // Guards against a change of layout that leaves the parser with no sessions to compare.
  EXPECT_GE(sessions, 3);
}

TEST(Install, EveryProgramAndItsManPage) {
  temp_dir prefix;
  // Installs the finished build tree into a temporary directory, so nothing on the machine itself
  // changes and the copies disappear with it.
  const run_result r =
      run({DRUMWAV_CMAKE, "--install", DRUMWAV_BUILD_DIR, "--prefix", prefix.path().string()}, input(""));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The two directory macros must be relative: with an absolute one, joining the paths would
  // discard the temporary prefix and look at the real system.
  const std::filesystem::path bin = prefix.path() / DRUMWAV_BINDIR;
  const std::filesystem::path man1 = prefix.path() / DRUMWAV_MANDIR / "man1";
  for (const std::filesystem::path& file :
       {bin / "drumwav", bin / "drumwav-check", bin / "drumwav-import", bin / "drumwav-export",
        bin / "drumwav-groove", man1 / "drumwav.1", man1 / "drumwav-check.1", man1 / "drumwav-import.1",
        man1 / "drumwav-export.1", man1 / "drumwav-groove.1"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
  }
  // Runs the installed copies and not those of the build tree, which shows that they still start
  // after installation.
  const run_result v = run({(bin / "drumwav-check").string(), "--version"}, input(""));
  EXPECT_EQ(v.out, "drumwav-check 2.0.0\n");
  const run_result vi = run({(bin / "drumwav-import").string(), "--version"}, input(""));
  EXPECT_EQ(vi.out, "drumwav-import 2.0.0\n");
  const run_result ve = run({(bin / "drumwav-export").string(), "--version"}, input(""));
  EXPECT_EQ(ve.out, "drumwav-export 2.0.0\n");
}

}  // namespace

namespace {

// --- Codes -------------------------------------------------------------------

// Each kind of finding carries its own code, the same whatever the message's
// numbers; every code made is one of check::all_codes.
TEST(CheckCodes, EachFindingCarriesTheCodeOfItsKind) {
  // The codes are compared without the messages, so wording may change freely while the codes stay
  // as they are.
  struct code_case {
    std::string script;
    std::vector<std::string_view> codes;  // in the report's order
  };
  // One script may yield several codes. In the long-line case "x " and 16381 letters fill exactly
  // 16383 characters, and the rest, "z 0 0 0", becomes a line of its own with an unknown name. In
  // "0,9" the comma leaves amplitude 0, so "silent" follows "decimal-comma". The NUL is added as a
  // std::string of one character because a literal would end there.
  const std::vector<code_case> cases = {
      {"s_bd 0 100 1\n", {"no-len"}},
      {"len 1000 0 0\ns_bd 0 100 1\x1a\ns_sd 0 1 1\n", {"ctrl-z"}},
      {"len 1000 0 0\ns_bd 0 100 1" + std::string(1, '\0') + " 2\n", {"nul-byte"}},
      {"len 1000 0 0\nx " + std::string(16381, 'y') + "z 0 0 0\n",
       {"unknown-name", "long-line", "unknown-name"}},
      {"len 1000 0 0\ns_bd\n", {"data-missing"}},
      {"len 1000 0 0\ns_bd 0 100\n", {"few-numbers"}},
      {"len 1000 0 0\n s_bd 0 100 1\n", {"empty-name"}},
      {"len 1000 0 0\n# verse 1 2 3\n", {"comment"}},
      {"len 1000 0 0\nkick 0 100 1\n", {"unknown-name"}},
      {"len 1000 0 0\ns_bd 0 100 0,9\n", {"decimal-comma", "silent"}},
      {"len 1000 0 0\ns_bd 0 100 1 loud\n", {"trailing-text"}},
      {"len 1000 0 0\ns_bd 0 -5 1\n", {"no-samples"}},
      {"len 10000 0 0\ns_bd 10000 100 1\n", {"beyond-buffer"}},
      {"len 1000 0 0\ns_bd 1000 100 1\n", {"after-end"}},
      {"len 1000 0 0\ns_bd -500 200 1\n", {"before-start"}},
      {"len 1000 0 0\ns_bd 0 100 0\n", {"silent"}},
      {"s_bd 0 100 1\nlen 1000 0 0\n", {"cleared"}},
      {"len 1000 0 0\ns_sd -50 100 1\n", {"cut-at-start"}},
      {"len 1000 0 0\ns_sd 950 100 1\n", {"cut-at-end"}},
      {"len 20000 0 0\n", {"len-clamped"}},
      {"len -5 0 0\n", {"len-negative"}},
      {"len 0 0 0\n", {"len-zero"}},
      {"len 1000 0 0\ns_bd 0 300 4\n", {"wraps"}},
  };
  // The keys are views and stay in use after the report that gave them is gone, so a finding's
  // code has to refer to text that outlives the report, such as a literal.
  std::map<std::string_view, int> seen;
  for (const code_case& c : cases) {
    const check::check_report r = check::check_bytes(c.script, false);
    std::vector<std::string_view> got;
    for (const check::finding& f : r.findings) {
      got.push_back(f.code);
      ++seen[f.code];
    }
    // The label is shortened because one of the scripts is over 16000 characters long.
    EXPECT_EQ(got, c.codes) << c.script.substr(0, 60);
  }
  // Eleven separate wrapped regions: ten named, the rest in one finding.
  std::string loud = "len 10000 0 0\n";
  // Eleven is the smallest number that passes the limit of ten. The drums last 300 ms and start
  // 900 ms apart, so their regions stay separate, and the last ends at 9300 ms, inside the output.
  for (int k = 0; k < 11; ++k) {
    loud += "s_bd " + std::to_string(k * 900) + " 300 4\n";
  }
  const check::check_report r = check::check_bytes(loud, false);
  // back() on an empty vector is undefined, so the test leaves here if there are no findings.
  ASSERT_FALSE(r.findings.empty());
  EXPECT_EQ(r.findings.back().code, "more-wraps");
  ++seen["more-wraps"];
  // Looks for listed codes that no case produced; the size comparison after it catches the
  // opposite, a code that was produced but is not listed. Together they make the two sets equal,
  // so a new kind of finding needs an entry in both places.
  for (const check::finding_code& c : check::all_codes) {
    EXPECT_EQ(seen.count(c.code), 1U) << c.code << " is made by no case";
  }
  EXPECT_EQ(seen.size(), check::all_codes.size()) << "a code made that all_codes does not list";
}

// The codes are kebab-case, distinct, and listed in drumwav-check's manual.
TEST(CheckCodes, ListedOnceAndInTheManual) {
  std::ifstream f(std::string(DRUMWAV_EXAMPLES_DIR) + "/../docs/drumwav-check.1");
  std::stringstream page;
  // Reads the whole page at once. If the file could not be opened the page stays empty, and each
  // lookup below fails with its code.
  page << f.rdbuf();
  std::map<std::string_view, int> count;
  for (const check::finding_code& c : check::all_codes) {
    // The count is raised before it is compared, so a second appearance of the same code gives 2
    // and fails.
    EXPECT_EQ(++count[c.code], 1) << c.code;
    EXPECT_TRUE(!c.code.empty() && c.code.front() != '-' && c.code.back() != '-') << c.code;
    EXPECT_TRUE(std::all_of(c.code.begin(), c.code.end(), [](char ch) {
      return (ch >= 'a' && ch <= 'z') || ch == '-';
    })) << c.code;
    std::string roff(c.code);
    // A manual page writes a hyphen as "\-". The replacement is two characters long, so the search
    // resumes two places on: in "no-len" the hyphen moves from 2 to 3 and the search continues at
    // 4. Resuming one place on would find the same hyphen again and not end.
    for (std::size_t at = roff.find('-'); at != std::string::npos; at = roff.find('-', at + 2)) {
      roff.replace(at, 1, "\\-");
    }
    // The newline makes the match cover the whole line, so a code that is merely the beginning of
    // a longer one in the manual does not count as listed.
    EXPECT_NE(page.str().find(".B " + roff + "\n"), std::string::npos) << c.code << " is not in the manual";
  }
}

}  // namespace

namespace {

// The peak of the importer's scripts from their voices equals the one from
// their text: scripts of one "len" then voice lines, with bass drums that
// share start, length and amplitude (rendered once for all), voices that
// start at or beyond the output's end or reach past it, noise voices among
// them, one voice_peak reused from script to script.
TEST(VoicePeak, EqualsTheExactPeakOfTheScript) {
  // A fixed seed, so the sixty scripts are the same in each run.
  testing_support::splitmix g{26};
  // Lives outside the loop on purpose: anything left over from one script would show as a wrong
  // peak in the next.
  check::voice_peak peak_of;
  const std::vector<std::string> names = {"s_bd", "s_sd", "s_hhc", "s_hho"};
  int wrapping = 0;
  for (int n = 0; n < 60; ++n) {
    // Includes outputs with no samples or just 44, where many voices start beyond the end, and
    // 12000, which is longer than the buffer.
    const int len_ms = std::array{0, 1, 40, 500, 3000, 10000, 12000}[g.next() % 7];
    std::string script = "len " + std::to_string(len_ms) + " 0 0\n";
    const int voices = static_cast<int>(g.next() % 40);
    for (int k = 0; k < voices; ++k) {
      // Starts range from 0.0 to 3.9 ms in tenths, and lengths and amplitudes come from short
      // lists, so separate lines often describe equal voices even without the copies below.
      const std::string line = names[g.next() % 4] + " " + std::to_string(g.next() % 4) + "." +
                               std::to_string(g.next() % 10) + " " +
                               std::to_string(std::array{0, 1, 30, 300, 4000, 10000}[g.next() % 6]) + " " +
                               std::to_string(std::array{0.01, 0.5, 1.0, 3.0, -2.0}[g.next() % 5]) + "\n";
      // Runs of the same line: a chord.
      const std::uint64_t copies = g.next() % 3 == 0 ? 1 + g.next() % 12 : 1;
      for (std::uint64_t c = 0; c < copies; ++c) {
        script += line;
      }
    }
    const std::optional<check::voice_script> s = check::read_voice_script(script);
    ASSERT_TRUE(s.has_value()) << script;
    // The reference value is worked out from the script's text and the other from the parsed
    // voices, so the two must agree on peak and wrapped count for all these mixes.
    const check::mix_peak want = check::exact_peak(script);
    const check::mix_peak got = peak_of(*s);
    EXPECT_EQ(got.peak, want.peak) << script;
    EXPECT_EQ(got.wrapped, want.wrapped) << script;
    // Counts the scripts that wrap at all; the check after the loop needs more than five,
    // otherwise the wrapped counts compared would be nearly all 0.
    wrapping += want.wrapped > 0 ? 1 : 0;
  }
  EXPECT_GT(wrapping, 5) << "the scripts must include wrapping mixes";

  // More amplitudes at one start than the sets that wait at a time, each
  // three times over, interleaved.
  std::string chord = "len 400 0 0\n";
  for (int round = 0; round < 3; ++round) {
    // Writes the amplitudes 0.001 to 0.300 in order and repeats the whole series, so an equal
    // amplitude returns only after 299 others. Grouping equal drums therefore has to work across a
    // long distance and not just for neighbours.
    for (int k = 1; k <= 300; ++k) {
      chord += "s_bd 5 300 " + std::to_string(k) + "e-3\n";
    }
  }
  const std::optional<check::voice_script> s = check::read_voice_script(chord);
  ASSERT_TRUE(s.has_value());
  const check::mix_peak want = check::exact_peak(chord);
  const check::mix_peak got = peak_of(*s);
  // The 900 drums have amplitudes that add up to about 135, so the sum leaves 16 bits; this makes
  // sure the wrapped count compared below is not simply 0.
  EXPECT_GT(want.wrapped, 0);
  EXPECT_EQ(got.peak, want.peak);
  EXPECT_EQ(got.wrapped, want.wrapped);
}

// Only a script that sets its length once, first, and then holds voice
// lines is read as voices; any other is left to exact_peak.
TEST(VoicePeak, ReadsOnlyTheImportersForm) {
  struct row {
    std::string script;
    bool voices;
  };
  // The accepted rows show what is allowed: no voices at all, and a last line without a newline.
  // Each refused row departs in one way: empty, "len" not first, a second "len", a blank line, an
  // unknown name, a missing number, no space.
  for (const row& r : std::vector<row>{
           {"len 100 0 0\ns_bd 0 10 1\ns_hho 5 20 0.5\n", true},
           {"len 100 0 0\n", true},
           {"len 100 0 0\ns_bd 0 10 1", true},
           {"", false},
           {"s_bd 0 10 1\nlen 100 0 0\n", false},
           {"len 100 0 0\ns_bd 0 10 1\nlen 200 0 0\n", false},
           {"len 100 0 0\n\ns_bd 0 10 1\n", false},
           {"len 100 0 0\ns_tom 0 10 1\n", false},
           {"len 100 0 0\ns_bd 0 10\n", false},
           {"len 100 0 0\nnospace\n", false},
       }) {
    EXPECT_EQ(check::read_voice_script(r.script).has_value(), r.voices) << r.script;
  }
  const std::optional<check::voice_script> s = check::read_voice_script("len 100 0 0\ns_sd 1 2 0.25\n");
  ASSERT_TRUE(s.has_value());
  // Times become whole samples with the fraction dropped: 100 ms is 4410, 1 ms is 44.1 and gives
  // 44, 2 ms is 88.2 and gives 88.
  EXPECT_EQ(s->steps, 4410);
  ASSERT_EQ(s->voices.size(), 1U);
  EXPECT_EQ(s->voices[0].v, synth::voice::sd);
  EXPECT_EQ(s->voices[0].start, 44);
  EXPECT_EQ(s->voices[0].length, 88);
  // 0.25 has an exact binary form, so comparing the floats for equality is sound.
  EXPECT_EQ(s->voices[0].ampl, 0.25F);
}

}  // namespace
