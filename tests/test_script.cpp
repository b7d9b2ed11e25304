/*
 * Checks how script text becomes voice commands: bytes are split into lines, a line is classified
 * by its name and numbers, and a time in milliseconds is turned into a sample count. Most tests
 * run a table of inputs with their expected results and put the input or a label in the failure
 * message, so a new rule is usually one more row. Number reading is tested on its own first, by
 * value and then bit for bit against strtof, because line classification builds on its results. No
 * state passes between the tests.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "script/commands.h"
#include "script/lines.h"
#include "splitmix.h"

namespace {

using namespace std::string_literals;

// Runs a reader over the bytes until it reports any status other than line, and copies each text
// before the next call to next(). The reader gets a view of the caller's string, which must stay
// alive until the loop ends.
std::vector<std::string> lines_of(const std::string& bytes) {
  script::line_reader in(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  std::vector<std::string> out;
  while (in.next() == script::line_reader::status::line) {
    out.emplace_back(in.text());
  }
  return out;
}

struct text_case {
  const char* what;
  // Held with its length, so a NUL inside the input reaches the reader; a plain literal without
  // the s suffix would end there.
  std::string input;
  std::vector<std::string> lines;
};

TEST(LineReader, TextRules) {
  // The longest text one line can hold. A newline after it no longer fits and becomes a line of
  // its own, so 16383 letters and a newline read as two lines.
  const std::string cut(16383, 'a');
  const std::vector<text_case> cases = {
      {"empty input", "", {}},
      {"LF lines", "a 1\nb 2\n", {"a 1\n", "b 2\n"}},
      {"CRLF reads like LF", "a 1\r\n\r\nb\r\n", {"a 1\n", "\n", "b\n"}},
      {"CR inside a line is dropped", "s_bd\r 0 200 1\n", {"s_bd 0 200 1\n"}},
      {"only carriage returns", "\r\r\r\r", {}},
      {"last line without newline", "a\nlast", {"a\n", "last"}},
      {"Ctrl-Z after last newline", "a\n\x1a", {"a\n"}},
      {"Ctrl-Z mid-line ends the input",
       "a\nbc\x1a"
       "d\ne\n",
       {"a\n", "bc"}},
      {"Ctrl-Z first",
       "\x1a"
       "a\n",
       {}},
      {"NUL ends the text of its line", "s_b\0d 0 200 1\nx y\n"s, {"s_b", "x y\n"}},
      {"line cut after 16383 characters", cut + "bc\n", {cut, "bc\n"}},
      {"16383 characters then newline", cut + "\n", {cut, "\n"}},
      {"CRs do not count toward the cut", std::string(100, '\r') + cut + "\n", {cut, "\n"}},
      {"bytes above 127 kept", "\xff\x80 1\n", {"\xff\x80 1\n"}},
  };
  for (const text_case& c : cases) {
    EXPECT_EQ(lines_of(c.input), c.lines) << c.what;
  }
}

TEST(LineReader, CountsLinesAsItReadsThem) {
  const std::string bytes = std::string(16383, 'x') + "tail\nnext\n";
  script::line_reader in(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  std::vector<std::int64_t> numbers;
  while (in.next() == script::line_reader::status::line) {
    numbers.push_back(in.line_number());
  }
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 2, 3}));
}

struct number_case {
  std::string text;
  int count;
  std::vector<float> values;  // the first `count` values read
};

TEST(Numbers, Grammar) {
  const float inf = std::numeric_limits<float>::infinity();
  // A sign or a second point starts a new number without a space between, so "0-200-1" is 0, -200,
  // -1 and "1.2.3" is 1.2, 0.3. An exponent without digits is not part of the number and stops the
  // reading: "1e 2 3" gives just the 1.
  const std::vector<number_case> cases = {
      {"500 200 0.9", 3, {500, 200, 0.9F}},
      {"0-200-1", 3, {0, -200, -1}},
      {"1-2-3", 3, {1, -2, -3}},
      {"\t1\v2\f3\n", 3, {1, 2, 3}},
      {"+1 +.5 5.", 3, {1, 0.5F, 5}},
      {"1.2.3 4", 3, {1.2F, 0.3F, 4}},
      {"1e3 1E-2 2.5e+1", 3, {1000, 0.01F, 25}},
      {"1e 2 3", 1, {1}},
      {"1e+ 2 3", 1, {1}},
      {"1 2 3 extra words", 3, {1, 2, 3}},
      {"inf 200 1", 0, {}},
      {"nan 1 1", 0, {}},
      {"0x10 1 1", 1, {0}},
      {". 1 1", 0, {}},
      {"-. 1 1", 0, {}},
      {"- 1 1", 0, {}},
      {"1 2", 2, {1, 2}},
      {"", 0, {}},
      {"1,2,3", 1, {1}},
      {"1e39 -1e39 1e-50", 3, {inf, -inf, 0}},
      {"0.1 16777217 3.4028235677973366e38", 3, {0.1F, 16777216.0F, 3.4028234663852886e38F}},
      {"1" + std::string(3000, '0') + " 0." + std::string(3000, '0') + "1 " +
           "0.000000000000000000000000000000000000000000001",
       3,
       {inf, 0, 1.4e-45F}},
  };
  for (const number_case& c : cases) {
    const script::numbers n = script::read_numbers(c.text);
    // Must stop the test on a mismatch, since the loop below uses the expected count to index both
    // sets of values.
    ASSERT_EQ(n.count, c.count) << '"' << c.text << '"';
    for (int i = 0; i < c.count; ++i) {
      EXPECT_EQ(n.v[i], c.values[i]) << '"' << c.text << "\" number " << i;
    }
  }
}

// Short numbers convert without strtof; every form of them must still give
// strtof's value, bit for bit: digits on either side of the point, leading
// and trailing zeros, signs, exponents near and past the edges of the short
// form, and integers at and beyond 2^24.
TEST(Numbers, ShortFormsConvertAsStrtofDoes) {
  // 16777216 is 2^24, above which a float no longer holds every integer: 16777217 lies halfway
  // between two floats and rounds to 16777216.
  std::vector<std::string> texts = {"16777215",
                                    "16777216",
                                    "16777217",
                                    "1677721.5",
                                    "0.16777215",
                                    "167772.15e3",
                                    "9999999e10",
                                    "1e10",
                                    "1e11",
                                    "1e-10",
                                    "1e-11",
                                    "12e-11",
                                    "0e99",
                                    "-0e-99",
                                    "0.0000000001",
                                    "00000000000000000000000001",
                                    "1.00000000000000000000",
                                    "3.4028235e38",
                                    "5e-324",
                                    "1e0000000000000000000000005",
                                    "7.e-3",
                                    "+.5E+1"};
  // A fixed seed gives the same texts in each run, so a failure can be repeated.
  testing_support::splitmix r{26};
  for (int k = 0; k < 200000; ++k) {
    const int digits = 1 + static_cast<int>(r.next() % 10);
    std::string t = r.next() % 4 == 0 ? "-" : (r.next() % 8 == 0 ? "+" : "");
    // Leading zeros go on about one text in six: a quarter of the texts draw a count from 0 to 2,
    // and the rest get none.
    t += std::string(r.next() % 4 == 0 ? r.next() % 3 : 0, '0');
    std::string d;
    for (int j = 0; j < digits; ++j) {
      d += static_cast<char>('0' + r.next() % 10);
    }
    // For the digits "123" the draw is 0 to 4: 0 gives ".123", 3 gives "123." and 4 leaves the
    // point out.
    const std::size_t point = r.next() % (d.size() + 2);  // beyond the digits: no point
    t += point <= d.size() ? d.substr(0, point) + "." + d.substr(point) : d;
    if (r.next() % 2 == 0) {
      t += (r.next() % 2 == 0 ? "e" : "E");
      t += r.next() % 2 == 0 ? "-" : (r.next() % 3 == 0 ? "+" : "");
      t += std::to_string(r.next() % 16);
    }
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    const script::numbers n = script::read_numbers(t);
    ASSERT_EQ(n.count, 1) << t;
    const float want = std::strtof(t.c_str(), nullptr);
    // Compares bits, not values, because 0 and -0 are equal as floats and a lost sign would go
    // unnoticed.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(n.v[0]), std::bit_cast<std::uint32_t>(want)) << t;
  }
}

TEST(Numbers, NegativeZeroKeepsItsSign) {
  const script::numbers n = script::read_numbers("-0 -0.0 0");
  ASSERT_EQ(n.count, 3);
  EXPECT_TRUE(std::signbit(n.v[0]));
  EXPECT_TRUE(std::signbit(n.v[1]));
  EXPECT_FALSE(std::signbit(n.v[2]));
}

TEST(Numbers, StopShowsWhereReadingEnded) {
  // The space before the x is already skipped when reading fails, so stop is 4. After a third
  // number nothing more is skipped, so the next one gives 5, the space itself.
  EXPECT_EQ(script::read_numbers("1 2 x").stop, 4U);
  EXPECT_EQ(script::read_numbers("1 2 3 tail").stop, 5U);
  EXPECT_EQ(script::read_numbers("1e 2").stop, 1U);
}

struct line_case {
  std::string text;
  script::line_class::kind what;
  std::string name;
  int numbers_found;  // for few_numbers and command
};

// The one classification the interpreter and drumwav-check share.
TEST(ClassifyLine, Kinds) {
  using k = script::line_class::kind;
  // The name is what stands before the first space, and a tab does not count as one: "a\tb" is a
  // single name, and a line with only tabs has no space at all. A leading space leaves the name
  // empty.
  const std::vector<line_case> cases = {
      {"\n", k::empty, "", 0},
      {"s_bd 0 200 1\n", k::command, "s_bd", 3},
      {"s_bd  0 200 1\n", k::command, "s_bd", 3},
      {"len 2000 0 0 tail\n", k::command, "len", 3},
      {"s_hho 1 2 3", k::command, "s_hho", 3},
      {" 0 200 1\n", k::unknown_name, "", 0},
      {"   \n", k::unknown_name, "", 0},
      {"S_SD 0 200 1\n", k::unknown_name, "S_SD", 0},
      {"a\tb 1 2 3\n", k::unknown_name, "a\tb", 0},
      {"s_bd\t0\t200\t1\n", k::no_space, "", 0},
      {"s_bd\n", k::no_space, "", 0},
      {"", k::no_space, "", 0},
      {"len 2000\n", k::few_numbers, "len", 1},
      {"s_bd inf 200 1\n", k::few_numbers, "s_bd", 0},
      {"s_sd 500 200 0,9\n", k::command, "s_sd", 3},
  };
  for (const line_case& c : cases) {
    const script::line_class l = script::classify_line(c.text);
    EXPECT_EQ(l.what, c.what) << '"' << c.text << '"';
    EXPECT_EQ(l.name, c.name) << '"' << c.text << '"';
    // The other kinds are decided before the numbers matter, so their count is left unchecked.
    if (c.what == k::few_numbers || c.what == k::command) {
      EXPECT_EQ(l.nums.count, c.numbers_found) << '"' << c.text << '"';
    }
  }
  // A command's numbers are converted as drumwav reads them.
  const script::line_class l = script::classify_line("s_sd 500 200 0,9\n");
  // The comma ends the third number, so "0,9" is read as 0.
  EXPECT_EQ(l.nums.v, (std::array<float, 3>{500, 200, 0}));
}

TEST(MsToSamples, TruncatesAndSaturates) {
  // At 44100 samples per second, 0.5 ms is 22.05 samples and gives 22, while -0.01 ms is -0.441
  // and gives 0: the fraction is dropped toward zero, not downward.
  const std::vector<std::pair<float, std::int32_t>> cases = {
      {1000, 44100},
      {500, 22050},
      {200, 8820},
      {0.5F, 22},
      {2000, 88200},
      {-0.01F, 0},
      {-1000, -44100},
      {1e30F, 2147483647},
      {-1e30F, -2147483647 - 1},
      {std::numeric_limits<float>::infinity(), 2147483647},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& [ms, samples] : cases) {
    EXPECT_EQ(script::ms_to_samples(ms), samples) << ms;
  }
}

}  // namespace
