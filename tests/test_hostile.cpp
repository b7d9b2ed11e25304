// What hostile scripts, extreme numbers and broken surroundings get: one table
// per class of input, each row with its exact expected outcome. Nothing may be
// written outside the buffer; the sanitizer build turns any such write into a
// failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "one_by_one.h"
#include "reference.h"
#include "run_program.h"
#include "script/commands.h"
#include "synth/voices.h"
#include "test_state.h"

namespace {

using namespace std::string_literals;
using testing_support::read_file;
using testing_support::run;
using testing_support::run_drumwav;
using testing_support::temp_dir;

constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
constexpr float inf = std::numeric_limits<float>::infinity();

std::string repeat(const std::string& s, std::size_t times) {
  std::string out;
  out.reserve(s.size() * times);
  for (std::size_t i = 0; i < times; ++i) {
    out += s;
  }
  return out;
}

// The whole program in this process: the script from memory, the given
// renderers, the WAV bytes (empty when the script stops with an error).
std::vector<std::uint8_t> render(const std::string& script, const script::command_table& table) {
  return reference::render(script, table);
}

// ---------------------------------------------------------------------------
// The one-by-one oracle is only as good as its agreement with the
// straightforward renderer, on scripts that the latter can afford.

TEST(OneByOneOracle, AgreesWithTheStraightforwardRenderer) {
  const std::vector<std::string> scripts = {
      "len 10000 0 0\ns_bd 0 200 1\ns_sd 100 300 0.8\ns_hhc 0 50 0.4\ns_hho 250 240 0.6\n",
      "len 10000 0 0\ns_hho -100 400 3\ns_hhc 9950 200 70000\ns_sd -50 120 -2\ns_bd 9990 30 200000\n",
      "len 10000 0 0\ns_hhc -0.5 1 1\ns_hho -215.98 240 1\ns_hho -216 240 1\ns_hho 9784 240 1\n"
      "s_hho 9784.03 240 1\ns_hhc 9999.99 1 1\ns_sd 9999.98 100 1\ns_sd -99.98 100 1\n",
      "len 10000 0 0\ns_hhc 12000 100 1\ns_sd -2000 100 1\ns_hho 20000 1 1\ns_hhc 0 100 1e30\n",
  };
  for (const std::string& s : scripts) {
    EXPECT_EQ(render(s, one_by_one::commands), render(s, reference::commands)) << s;
  }
}

// ---------------------------------------------------------------------------
// Huge lines: the program computes only the samples inside the buffer and
// skips the other draws; the file must be the one that drawing every value
// gives. A closed hi-hat after each line hears the noise the line left.

struct huge_case {
  const char* what;
  std::string line;
};

// Shown in test listings: the script line rather than the object's bytes.
void PrintTo(const huge_case& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class HugeLine : public ::testing::TestWithParam<huge_case> {};

TEST_P(HugeLine, EqualsDrawingEveryValue) {
  const std::string script = "len 10000 0 0\n" + GetParam().line + "\ns_hhc 0 100 1\n";
  const auto fast = render(script, script::commands);
  const auto slow = render(script, one_by_one::commands);
  ASSERT_EQ(fast.size(), 44U + 2 * 441000);
  EXPECT_TRUE(fast == slow) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(Lines, HugeLine,
                         ::testing::Values(
                             // Length saturates at 2^31 - 1 samples: 2^31 - 1 draws, the first
                             // 441,000 heard.
                             huge_case{"snare", "s_sd 0 1e9 1"},
                             // Start saturates at -2^31, length at 2^31 - 1: the voice ends at
                             // index -2, adds nothing and draws 2^31 values.
                             huge_case{"open_hat", "s_hho -1e9 3e9 1"},
                             // 1,764,000,000 samples from index 220,500: half a buffer heard.
                             huge_case{"closed_hat", "s_hhc 5000 4e7 0.5"},
                             // 2^31 - 1 samples, no noise.
                             huge_case{"bass_drum", "s_bd 0 1e30 1"},
                             // The body ends past the buffer; the tail is never heard.
                             huge_case{"open_hat_body", "s_hho 0 1e9 1"},
                             // Start -1,932,726,600: the body's last 8,683 samples and the tail
                             // from index 8,682 on are heard.
                             huge_case{"open_hat_tail", "s_hho -43826000 1e9 1"}),
                         [](const ::testing::TestParamInfo<huge_case>& info) {
                           return std::string(info.param.what);
                         });

// ---------------------------------------------------------------------------
// Bytes: each stream below, fed to the real program, gives the outcome of a
// clean script (or stops with "error : data missing", leaving the output
// file alone).

struct stream_case {
  const char* what;
  std::string input;
  std::optional<std::string> same_as;  // clean script with the same file; none: data missing
};

TEST(HostileBytes, EachStreamHasItsOutcome) {
  // 43 bytes: a command and padding; 381 of them fill one 16,383-byte line.
  const std::string unit = "s_bd 0 200 1" + std::string(31, ' ');
  const std::string header = "len 100 0 0\n";
  // header, then a line of spaces (skipped) that ends at byte `at` - 1: the
  // next byte is the at-th of the stream. The program reads 65,536 at a time.
  const auto up_to = [&](std::size_t at) { return header + std::string(at - header.size() - 1, ' ') + "\n"; };
  const std::vector<stream_case> cases = {
      {"empty", "", ""},
      {"three megabytes, no newline, no space", std::string(3 << 20, 'x'), std::nullopt},
      {"two megabytes of commands, no newline: cut into 128 lines",
       "len 1000 0 0\n" + repeat(unit, std::size_t{381} * 128),
       "len 1000 0 0\n" + repeat("s_bd 0 200 1\n", 128)},
      {"a megabyte of spaces", "len 1000 0 0\n" + std::string(1 << 20, ' '), "len 1000 0 0\n"},
      {"line cut leaves a command at the start of the next", std::string(16383, ' ') + "len 100 0 0\n",
       "len 100 0 0\n"},
      {"one byte short of the cut: the name is split", std::string(16382, ' ') + "len 100 0 0\n", ""},
      {"only carriage returns", std::string(100000, '\r'), ""},
      {"carriage returns as line ends join the lines", "len 100 0 0\rs_bd 0 200 1\r", "len 100 0 0\n"},
      {"CR LF split across a block boundary", up_to(65535) + "\r\ns_bd 0 200 1\n", header + "s_bd 0 200 1\n"},
      {"command across a block boundary", up_to(65530) + "s_bd 0 200 1\n", header + "s_bd 0 200 1\n"},
      {"Ctrl-Z first", "\x1alen 100 0 0\n", ""},
      {"Ctrl-Z mid-number", "len 100 0 0\ns_bd 0 2\x1a"s + "00 1\n", "len 100 0 0\ns_bd 0 2\n"},
      {"Ctrl-Z after a whole command", "len 100 0 0\ns_bd 0 200 1\x1a nonsense\n",
       "len 100 0 0\ns_bd 0 200 1\n"},
      {"Ctrl-Z after the last newline, then no-space text", "len 100 0 0\n\x1axyz\n", "len 100 0 0\n"},
      {"Ctrl-Z as the first byte of the second block", up_to(65536) + "\x1axyz\n", header},
      {"Ctrl-Z as the last byte of the first block", up_to(65535) + "\x1axyz\n", header},
      {"NUL alone", "\0"s, std::nullopt},
      {"NUL first on a line", "len 100 0 0\n\0s_bd 0 200 1\n"s, std::nullopt},
      {"NUL on an otherwise blank line", "len 100 0 0\n\0\n"s, std::nullopt},
      {"NUL after the space", "len 100 0 0\ns_bd \0 0 200 1\n"s, "len 100 0 0\n"},
      {"NUL inside the numbers", "len 100 0 0\ns_bd 0 20\0"s + "0 1\n", "len 100 0 0\n"},
      {"NUL after the numbers", "len 100 0 0\ns_bd 0 200 1\0xyz\n"s, "len 100 0 0\ns_bd 0 200 1\n"},
      {"NUL before the last newline of a file", "len 100 0 0\0"s, "len 100 0 0\n"},
      {"high byte in front of a name", "\xe9len 100 0 0\n", ""},
      {"no-break space is no space",
       "len 100 0 0\ns_bd\xa0"
       "0\xa0"
       "200\xa0"
       "1\n",
       std::nullopt},
      {"no-break space after the name", "len 100 0 0\ns_bd\xa0 0 200 1\n", "len 100 0 0\n"},
      {"next-line byte is no white space",
       "len 100 0 0\ns_bd \x85"
       "0 200 1\n",
       "len 100 0 0\n"},
      {"high byte ends a number", "len 100\xff 0 0\n", ""},
      {"UTF-8 byte-order mark", "\xef\xbb\xbflen 100 0 0\n", ""},
  };
  temp_dir dir;
  const std::string out = dir.file("out.wav");
  for (const stream_case& c : cases) {
    testing_support::write_file(out, "old content");
    const auto r = run_drumwav(out, c.input);
    EXPECT_EQ(r.err, "") << c.what;
    const auto file = read_file(out);
    ASSERT_TRUE(file.has_value()) << c.what;
    if (c.same_as.has_value()) {
      EXPECT_EQ(r.status, 0) << c.what;
      EXPECT_EQ(r.out, "end\n\n") << c.what;
      EXPECT_TRUE(*file == render(*c.same_as, reference::commands)) << c.what;
    } else {
      EXPECT_EQ(r.status, 255) << c.what;
      EXPECT_EQ(r.out, "error : data missing\n") << c.what;
      EXPECT_EQ(std::string(file->begin(), file->end()), "old content") << c.what;
    }
    // The same bytes read from memory in this process give the same result.
    EXPECT_TRUE(
        render(c.input, script::commands) ==
        (c.same_as.has_value() ? render(*c.same_as, reference::commands) : std::vector<std::uint8_t>{}))
        << c.what;
  }
}

// Random streams: the program reading its standard input in blocks must give
// what the same bytes give read from memory and rendered by the one-by-one
// oracle; either a file or "error : data missing", never anything else.
struct random_case {
  const char* what;
  std::size_t size;
  bool script_like;  // built from script tokens rather than raw bytes
  std::uint64_t seed;
};

std::string random_stream(const random_case& c) {
  std::mt19937_64 gen(c.seed);  // a fixed sequence on every platform
  std::string s;
  if (!c.script_like) {
    while (s.size() < c.size) {
      s.push_back(static_cast<char>(gen() & 0xFF));
    }
    return s;
  }
  // Tokens that make lines of every kind, with numbers that keep voices
  // short enough for the oracle (no length beyond a few thousand ms).
  const std::vector<std::string> names = {"s_bd", "s_sd", "s_hhc", "s_hho", "len", "S_BD", "", "x", "s_bd\t"};
  const std::vector<std::string> numbers = {"0",     "1",        "-1",     "200",   "1e3",   "9900", "10000",
                                            "-0",    ".",        "1.2.3",  "1e",    "+",     "0.5",  "-1e39",
                                            "1e-50", "67108.86", "168651", "-5000", "99999", "0x10", "inf"};
  const std::vector<std::string> gaps = {" ", " ", " ", "  ", "\t", "\r", "", "\0"s};
  const std::vector<std::string> ends = {"\n", "\n", "\n", "\r\n", "", "\0\n"s, "\x1a", "\n\n"};
  const auto pick = [&](const std::vector<std::string>& v) { return v[gen() % v.size()]; };
  while (s.size() < c.size) {
    // A line without a space stops the run: rare, or every stream would stop early.
    std::string line = pick(names) + (gen() % 32 == 0 ? pick(gaps) : " ");
    const std::size_t count = gen() % 5;
    for (std::size_t i = 0; i < count; ++i) {
      line += pick(numbers) + pick(gaps);
    }
    // Ctrl-Z is rare too, and a line must not run on into a nameless next one.
    std::string end = pick(ends);
    if ((end == "\x1a" && gen() % 8 != 0) || end.empty()) {
      end = "\n";
    }
    s += line + end;
  }
  return s;
}

TEST(HostileBytes, RandomStreamsMatchTheInMemoryPipeline) {
  const std::vector<random_case> cases = {
      {"one raw byte", 1, false, 1},
      {"a line of raw bytes", 300, false, 2},
      {"a block of raw bytes", 65536, false, 3},
      {"a block and a byte of raw bytes", 65537, false, 4},
      {"a megabyte of raw bytes", 1 << 20, false, 5},
      {"a short script", 200, true, 6},
      {"a script across blocks", 100000, true, 7},
      {"another script", 30000, true, 8},
      {"a third script", 30000, true, 9},
      {"a fourth script", 5000, true, 10},
      {"a fifth script", 5000, true, 11},
      {"a sixth script", 5000, true, 12},
      {"a seventh script", 70000, true, 13},
  };
  temp_dir dir;
  const std::string out = dir.file("out.wav");
  for (const random_case& c : cases) {
    const std::string input = random_stream(c);
    testing_support::write_file(out, "old content");
    const auto r = run_drumwav(out, input);
    const auto expected = render(input, one_by_one::commands);
    const auto file = read_file(out);
    ASSERT_TRUE(file.has_value()) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    if (expected.empty()) {
      EXPECT_EQ(r.status, 255) << c.what;
      EXPECT_EQ(r.out, "error : data missing\n") << c.what;
      EXPECT_EQ(std::string(file->begin(), file->end()), "old content") << c.what;
    } else {
      EXPECT_EQ(r.status, 0) << c.what;
      EXPECT_EQ(r.out, "end\n\n") << c.what;
      EXPECT_TRUE(*file == expected) << c.what;
    }
  }
}

// ---------------------------------------------------------------------------
// Numbers: what reaches the renderer (start and length in samples, amplitude)
// for each hostile spelling, through the reader, the number grammar and the
// millisecond conversion.

struct call {
  std::int32_t start;
  std::int32_t length;
  double ampl;
  bool operator==(const call& o) const {
    return start == o.start && length == o.length && ampl == o.ampl &&
           std::signbit(ampl) == std::signbit(o.ampl);
  }
};

std::vector<call> calls;
void record(synth::render_state& /*r*/, std::int32_t start, std::int32_t length, double ampl) {
  calls.push_back({start, length, ampl});
}
const script::command_table recording = script::with_renderers({{{record, record, record, record}}});

struct number_case {
  const char* what;
  std::string numbers;      // the text after "s_sd "
  std::optional<call> got;  // none: the line is skipped
};

TEST(HostileNumbers, WhatTheRendererReceives) {
  const std::string zeros(3000, '0');
  const std::vector<number_case> cases = {
      {"thousands of digits overflow", "1" + zeros + " 100 1", call{int_max, 4410, 1}},
      {"thousands of leading zeros", zeros + "1 " + zeros + "100 1", call{44, 4410, 1}},
      {"thousands of fraction digits underflow", "0." + zeros + "1 100 1", call{0, 4410, 1}},
      {"thousands of digits round once", "0 100 0.1" + std::string(3000, '9'), call{0, 4410, 0.2F}},
      {"thousands of zeros after the point", "1000." + zeros + " 100 1", call{44100, 4410, 1}},
      {"exponent overflow", "1e39 -1e39 1e39", call{int_max, int_min, inf}},
      {"exponent of thousands of digits", "1e" + std::string(3000, '9') + " 100 -1e1" + zeros,
       call{int_max, 4410, -inf}},
      {"exponent underflow", "1e-50 -1e-50 1e-" + std::string(3000, '9'), call{0, 0, 0}},
      {"negative underflow keeps its sign", "0 100 -1e-50", call{0, 4410, -0.0}},
      {"minus zero", "-0 -0.0 -0", call{0, 0, -0.0}},
      {"last millisecond value that fits", "48695768 -48695752 1", call{2147483368, -2147482663, 1}},
      {"first that saturates", "48695776 -48695776 1", call{int_max, int_min, 1}},
      {"64 characters", std::string(63, '0') + "5 100 1", call{220, 4410, 1}},
      {"two points", "1.2.3 4", call{52, 13, 4}},
      {"points at the ends", "1. .5 5.", call{44, 22, 5}},
      {"exponent forms", "1E2 1e-0 +1e+0", call{4410, 44, 1}},
      {"sign alone", "- 1 1", std::nullopt},
      {"signs alone", "+ - +", std::nullopt},
      {"sign as last number", "1 2 -", std::nullopt},
      {"two signs", "--1 2 3", std::nullopt},
      {"lone point", ". 1 1", std::nullopt},
      {"signed lone point", "1 -. 1", std::nullopt},
      {"exponent without digits", "1e 2 3", std::nullopt},
      {"exponent sign without digits", "1 2e- 3", std::nullopt},
      {"exponent without mantissa", "e5 1 1", std::nullopt},
      {"two exponents", "1e5e5 1 1", std::nullopt},
      {"infinity word", "infinity 1 1", std::nullopt},
      {"not-a-number word", "1 nan 1", std::nullopt},
      {"hexadecimal", "0x1p3 1 1", std::nullopt},
      {"comma", "1,5 2 3", std::nullopt},
  };
  for (const number_case& c : cases) {
    calls.clear();
    const auto wav = render("s_sd " + c.numbers + "\n", recording);
    EXPECT_EQ(wav.size(), 44U) << c.what;
    if (c.got.has_value()) {
      ASSERT_EQ(calls.size(), 1U) << c.what;
      EXPECT_EQ(calls[0].start, c.got->start) << c.what;
      EXPECT_EQ(calls[0].length, c.got->length) << c.what;
      EXPECT_EQ(calls[0].ampl, c.got->ampl) << c.what;
      EXPECT_TRUE(calls[0] == *c.got) << c.what << " (sign of the amplitude)";
    } else {
      EXPECT_TRUE(calls.empty()) << c.what;
    }
  }
}

struct len_case {
  std::string line;
  std::size_t samples;  // samples in the file
};

TEST(HostileNumbers, OutputLength) {
  const std::vector<len_case> cases = {
      {"len 1e39 0 0", 441000},
      {"len -1e39 0 0", 0},
      {"len 1" + std::string(3000, '0') + " 0 0", 441000},
      {"len 10000 0 0", 441000},
      {"len 10000.001 0 0", 441000},
      {"len 10000.03 0 0", 441000},
      {"len 9999.99 0 0", 440999},
      {"len -0 0 0", 0},
      {"len 1e-50 0 0", 0},
      {"len 48695776 0 0", 441000},
      {"len -48695776 0 0", 0},
      {"len 1000 - -", 0},
      {"len 1000 0 0x", 44100},
      {"len .5 . .", 0},
      {"len 1000 1e 0", 0},
  };
  for (const len_case& c : cases) {
    EXPECT_EQ(render(c.line + "\n", script::commands).size(), 44 + 2 * c.samples) << c.line;
  }
}

// ---------------------------------------------------------------------------
// Amplitudes at and beyond the range where a voice's integers fit in 32 bits.
// Values beyond it saturate at the ends of the 32-bit range before their low
// 16 bits are mixed: 2^31 - 1 leaves -1, -2^31 leaves 0. The expected values
// were worked out by evaluating the formulas independently in double
// arithmetic; the comments give the saturating cases.

struct at {
  std::int64_t offset;
  std::int16_t value;
};

using synth::voice;
constexpr voice bd = voice::bd;
constexpr voice sd = voice::sd;
constexpr voice hhc = voice::hhc;
constexpr voice hho = voice::hho;

struct amplitude_case {
  const char* what;
  voice gen;
  std::int32_t length;
  float ampl;
  std::vector<at> values;  // as the first voice of a run, placed at index 0
};

TEST(HostileAmplitudes, SaturateBeyondTheIntegerRange) {
  const std::vector<amplitude_case> cases = {
      // The first draw of a run gives n = -1, so k = trunc(-32000 a) at offset 0.
      // 67108.86 rounds to 67108.859375: k = -2147483500 fits, low bits 148, t = 49.
      {"closed hat below 67,108.864",
       hhc,
       4410,
       67108.86F,
       {{0, 49}, {1, 1172}, {2, 717}, {3, -617}, {4, 8715}, {5, 18691}}},
      // 67108.864 rounds to 67108.8671875: k saturates at -2^31 (t = 0), not -2147483750.
      {"closed hat at 67,108.864",
       hhc,
       4410,
       67108.864F,
       {{0, 0}, {1, 991}, {2, 483}, {3, -778}, {4, 8703}, {5, 18715}}},
      {"closed hat at -67,108.864",
       hhc,
       4410,
       -67108.864F,
       {{0, 0}, {1, -991}, {2, -483}, {3, 778}, {4, -8703}, {5, -18715}}},
      {"closed hat at 1e30",
       hhc,
       4410,
       1e30F,
       {{0, 0}, {1, 8204}, {2, 22669}, {3, 6731}, {4, -5513}, {5, 17601}}},
      {"closed hat at infinity",
       hhc,
       4410,
       inf,
       {{0, 0}, {1, 8204}, {2, 22669}, {3, 6731}, {4, -5513}, {5, 17601}}},
      // -2^31 and 2^31 - 1 differ in their low bits: the negative side is not a mirror.
      {"closed hat at minus infinity",
       hhc,
       4410,
       -inf,
       {{0, 0}, {1, -8205}, {2, -22671}, {3, -6731}, {4, 5512}, {5, -17603}}},
      // N = 1: body 49 and tail 3492 at offset 0.
      {"open hat of one sample below the limit", hho, 1, 67108.86F, {{0, 3541}}},
      {"open hat of one sample at the limit", hho, 1, 67108.864F, {{0, 3409}}},
      {"open hat of one sample at infinity", hho, 1, inf, {{0, 0}}},
      // Bass drum of 2^31 - 1 samples: its peak, at offset 220, is about
      // 12,733.476 a. At 168,000 every value fits.
      {"bass drum below 168,650",
       bd,
       int_max,
       168000,
       {{0, 0}, {1, -10782}, {219, 7655}, {220, -18768}, {221, -18785}, {661, 26000}, {662, 26017}}},
      // At 168,650 the peak (2147484039) saturates; its neighbour 219 does not.
      {"bass drum at 168,650",
       bd,
       int_max,
       168650,
       {{219, 26410}, {220, -1}, {221, -1}, {661, 6869}, {662, 6886}}},
      {"bass drum beyond, negative",
       bd,
       int_max,
       -169000,
       {{1, -16070}, {219, 0}, {220, 0}, {661, -1}, {662, -1}, {1000, -26878}}},
      // At infinity every positive value saturates to -1 and every negative
      // one to 0; offset 0 is 0 * inf, not a number, which converts to 0.
      // sin(pi) in doubles is slightly positive, so offset 441 is -1.
      {"bass drum at infinity",
       bd,
       int_max,
       inf,
       {{0, 0}, {1, -1}, {220, -1}, {441, -1}, {661, 0}, {1000, -1}}},
      {"bass drum at minus infinity",
       bd,
       int_max,
       -inf,
       {{0, 0}, {1, 0}, {220, 0}, {441, 0}, {661, -1}, {1000, 0}}},
      // Below about 237,560 the snare's values fit (they only wrap in 16 bits).
      {"snare below 237,560",
       sd,
       int_max,
       237000,
       {{0, -32383}, {1, 29103}, {2, -18390}, {3, 8789}, {4, 32583}, {5, 28804}}},
      // The loudest of its first 441,000 values, at offset 63,665, is about
      // 9,034.85 a: it fits at 237,680 and saturates at 237,700.
      {"snare just below its limit", sd, int_max, 237680, {{63664, 23440}, {63665, -14874}}},
      {"snare just beyond its limit", sd, int_max, 237700, {{63664, -6591}, {63665, -1}}},
      {"snare just beyond, negative", sd, int_max, -237700, {{63664, 6591}, {63665, 0}}},
      {"snare far beyond", sd, int_max, 1e9F, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, -1}, {5, 0}}},
      {"snare at infinity", sd, 4410, inf, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, -1}, {5, 0}}},
      {"snare at minus infinity", sd, 4410, -inf, {{0, -1}, {1, -1}, {2, -1}, {3, -1}, {4, 0}, {5, -1}}},
  };
  for (const amplitude_case& c : cases) {
    synth::reset(rs());
    script::commands[c.gen].render(rs(), 0, c.length, c.ampl);
    for (const at& v : c.values) {
      EXPECT_EQ(rs().os[v.offset], v.value) << c.what << " at offset " << v.offset;
    }
    // The whole buffer agrees with an oracle: the straightforward renderer
    // for short voices, the one-by-one one for the long bass drums. (The long
    // snares would cost 2^31 draws; the huge-line cases cover them.)
    const std::vector<std::int16_t> got(rs().os.begin(), rs().os.end());
    synth::reset(rs());
    if (c.length <= 100000 || c.gen == bd) {
      (c.length <= 100000 ? reference::commands : one_by_one::commands)[c.gen].render(rs(), 0, c.length,
                                                                                      c.ampl);
      EXPECT_TRUE(got == std::vector<std::int16_t>(rs().os.begin(), rs().os.end())) << c.what;
    }
  }
  synth::reset(rs());
}

// ---------------------------------------------------------------------------
// Placement: voices far outside the buffer and at its exact edges add exactly
// what the one-by-one oracle adds and draw exactly as many values.

struct placement_case {
  const char* what;
  std::int64_t start;  // cast to 32 bits
  std::int32_t length;
};

TEST(HostilePlacement, EdgesAndFarOutside) {
  constexpr std::int32_t cap = synth::capacity;
  const std::vector<placement_case> cases = {
      {"ends at index 440,999", cap - 4410, 4410},
      {"starts at index 440,999", cap - 1, 4410},
      {"starts at index 441,000", cap, 4410},
      {"ends at index 0", 1 - 4410, 4410},
      {"ends at index -1", -4410, 4410},
      {"covers the buffer and more on both sides", -1000, cap + 2000},
      {"start plus length overflows 32 bits", int_max - 10, 100},
      {"starts at the largest index", int_max, int_max},
      {"starts at the smallest index, ends at -2", int_min, int_max},
      {"40 million samples before the buffer", -40000000, 40000000 + cap},
      {"50 million samples from index 0", 0, 50000000},
      // Open hi-hat of 10,584 samples: body offsets 0..9525, tail 9525..10583.
      {"open hat tail starts at the last index", cap - 1 - 9525, 10584},
      {"open hat tail starts just beyond", cap - 9525, 10584},
      {"open hat body ends at index 0", -9525, 10584},
      {"open hat body ends at index -1", -9526, 10584},
  };
  for (const placement_case& c : cases) {
    const auto start = static_cast<std::int32_t>(c.start);
    for (const voice v : synth::all_voices) {
      if (std::int64_t{c.length} > 100000000 && v != voice::bd) {
        continue;  // 2^31 draws per row: left to the huge-line cases
      }
      synth::reset(rs());
      rs().noise = 777;
      script::commands[v].render(rs(), start, c.length, 3);
      const std::vector<std::int16_t> got(rs().os.begin(), rs().os.end());
      const std::uint64_t noise = rs().noise;
      synth::reset(rs());
      rs().noise = 777;
      one_by_one::commands[v].render(rs(), start, c.length, 3);
      EXPECT_EQ(noise, rs().noise) << c.what << ", " << script::commands[v].name;
      EXPECT_TRUE(got == std::vector<std::int16_t>(rs().os.begin(), rs().os.end()))
          << c.what << ", " << script::commands[v].name;
    }
  }
  synth::reset(rs());
}

TEST(HostilePlacement, ScriptEdges) {
  // 9,900 ms is index 436,590: a 100 ms voice ends at 440,999 (loud enough
  // not to have decayed to silence there). 10,000 ms is
  // index 441,000: nothing heard, the noise still drawn.
  struct script_case {
    std::string script;
    std::optional<std::int64_t> first_loud;  // lowest index that is not silent
    std::optional<std::int64_t> last_loud;   // highest
  };
  const std::vector<script_case> cases = {
      {"s_hhc 9900 100 60000\n", 436590, 440999},         {"s_hhc 10000 100 1\n", std::nullopt, std::nullopt},
      {"s_sd 9999.99 100 1\n", 440999, 440999},           {"s_hho -100 100.03 1\n", 0, 0},
      {"s_hho -100 100 1\n", std::nullopt, std::nullopt}, {"s_bd -1e39 1e39 1\n", std::nullopt, std::nullopt},
  };
  for (const script_case& c : cases) {
    const std::string script = "len 10000 0 0\n" + c.script;
    const auto wav = render(script, script::commands);
    EXPECT_TRUE(wav == render(script, one_by_one::commands)) << c.script;
    const auto s = testing_support::samples_of(wav);
    ASSERT_EQ(s.size(), 441000U);
    std::optional<std::int64_t> first;
    std::optional<std::int64_t> last;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] != 0) {
        first = first.value_or(static_cast<std::int64_t>(i));
        last = static_cast<std::int64_t>(i);
      }
    }
    EXPECT_EQ(first, c.first_loud) << c.script;
    EXPECT_EQ(last, c.last_loud) << c.script;
  }
}

// ---------------------------------------------------------------------------
// Faults in the surroundings, end to end: each gives its message and status,
// never "end", and leaves no output where none could be made.

struct fault_case {
  const char* what;
  std::string path;  // output path; "{dir}" is replaced by a fresh directory
  testing_support::stdin_spec in;
  std::string message;  // standard output, "{path}" replaced
  int status;
  bool root_can_bypass = false;  // permission faults that root does not see
};

std::string expand(std::string s, const std::string& key, const std::string& value) {
  for (std::size_t at = s.find(key); at != std::string::npos; at = s.find(key, at + value.size())) {
    s.replace(at, key.size(), value);
  }
  return s;
}

TEST(HostileFaults, EachFaultHasItsMessageAndStatus) {
  const std::string script = "len 1000 0 0\ns_bd 0 200 1\n";
  const std::string cannot_open = "Cannot open output file {path}.\n";
  const std::string cannot_write = "Cannot write output file {path}.\n";
  const std::string cannot_read = "Cannot read standard input.\n";
  const std::vector<fault_case> cases = {
      {"path below a regular file", "{dir}/file/out.wav", testing_support::input(script), cannot_open, 253},
      {"path too long", "{dir}/" + std::string(300, 'n') + ".wav", testing_support::input(script),
       cannot_open, 253},
      {"path with a trailing slash", "{dir}/out.wav/", testing_support::input(script), cannot_open, 253},
      // Root writes into read-only directories; nobody creates files in /proc.
      {"directory where no file can be created", "/proc/drumwav-out.wav", testing_support::input(script),
       cannot_open, 253},
      {"existing read-only file", "{dir}/ro.wav", testing_support::input(script), cannot_open, 253, true},
      {"full device, header and data", "/dev/full", testing_support::input(script), cannot_write, 253},
      {"standard input open for writing only", "{dir}/out.wav",
       testing_support::stdin_spec{testing_support::stdin_spec::kind::descriptor, {}, -2}, cannot_read, 255},
      {"script error comes before the output path", "{dir}/missing/out.wav", testing_support::input("s_bd\n"),
       "error : data missing\n", 255},
      {"unreadable input comes before the output path", "{dir}/missing/out.wav", testing_support::no_input(),
       cannot_read, 255},
  };
  for (fault_case c : cases) {
    if (c.root_can_bypass && ::geteuid() == 0) {
      continue;
    }
    temp_dir dir;
    testing_support::write_file(dir.file("file"), "a file");
    testing_support::write_file(dir.file("ro.wav"), "old content");
    ::chmod(dir.file("ro.wav").c_str(), 0444);
    const std::string path = expand(c.path, "{dir}", dir.path().string());
    int write_only = -1;
    if (c.in.what == testing_support::stdin_spec::kind::descriptor) {
      write_only = ::open(dir.file("input").c_str(), O_WRONLY | O_CREAT, 0600);
      ASSERT_GE(write_only, 0);
      c.in.fd = write_only;
    }
    const auto r = run({testing_support::drumwav_path(), path}, c.in);
    if (write_only >= 0) {
      ::close(write_only);
    }
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.out, expand(c.message, "{path}", path)) << c.what;
    EXPECT_EQ(r.out.find("end"), std::string::npos) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    const auto kept = read_file(dir.file("ro.wav"));
    EXPECT_EQ(std::string(kept->begin(), kept->end()), "old content") << c.what;
    EXPECT_FALSE(read_file(dir.file("out.wav")).has_value()) << c.what;
  }
}

TEST(HostileFaults, NonBlockingInputThatIsSlowToArrive) {
  // Standard input may be a non-blocking pipe whose writer has nothing ready
  // yet; that is not a read error. The script arrives only after the program
  // has started reading.
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ASSERT_EQ(::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK), 0);
  const std::string script = "len 1000 0 0\ns_hhc 0 100 1\n";
  const auto old_handler =
      std::signal(SIGPIPE, SIG_IGN);  // a reader that left must fail the test, not kill it
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const ssize_t n = ::write(fds[1], script.data(), script.size());
    (void)n;
    ::close(fds[1]);
  });
  temp_dir dir;
  const std::string out = dir.file("out.wav");
  const auto r = run({testing_support::drumwav_path(), out}, testing_support::input_fd(fds[0]));
  writer.join();
  ::close(fds[0]);
  std::signal(SIGPIPE, old_handler);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "end\n\n");
  EXPECT_EQ(r.err, "");
  const auto file = read_file(out);
  ASSERT_TRUE(file.has_value());
  EXPECT_TRUE(*file == render(script, reference::commands));
}

}  // namespace
