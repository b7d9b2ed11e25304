// Reals as text: the portable shortest form must be std::to_chars's, since
// builds without float <charconv> print scripts with it and their bytes must
// equal every other build's; whole-argument parsing accepts decimals only.
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "script/number_text.h"

namespace {

// Gives the reference text: to_chars without a format picks the shortest digits that read back as
// the same float. It writes no terminating zero, so the string is built from the range up to
// r.ptr; 32 chars exceed the longest such text, about 15.
std::string to_chars_text(float f) {
  std::array<char, 32> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), f);
  return {buf.data(), r.ptr};
}

TEST(NumberText, PortableShortestEqualsToChars) {
  // Edges of the choice between fixed and exponent form, where the shorter wins: 100000 becomes
  // "1e+05", but 123456 stays fixed. 16777217 is 2^24 + 1, which a float cannot hold, so it rounds
  // to 16777216.
  std::vector<float> values = {0.0F,
                               -0.0F,
                               1.0F,
                               -1.0F,
                               0.5F,
                               0.1F,
                               0.2F,
                               100000.0F,
                               1e5F,
                               1e6F,
                               123456.0F,
                               1e-5F,
                               0.0001F,
                               1e-4F,
                               3.4e38F,
                               1e-45F,
                               44.1F,
                               9.5F,
                               226.75F,
                               0.9F,
                               1.0e10F,
                               16777216.0F,
                               16777217.0F,
                               std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::min(),
                               std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};
  // Every decade of the float range, and times and amplitudes as scripts hold them.
  for (int e = -45; e <= 38; ++e) {
    values.push_back(std::pow(10.0F, static_cast<float>(e)));
    // Stays finite at the top: 1.5e38 is below the float maximum of about 3.4e38.
    values.push_back(1.5F * std::pow(10.0F, static_cast<float>(e)));
  }
  // A step of 7 is no multiple of 3, so two of three quotients are not whole, such as 7 / 3 =
  // 2.3333333, and need many digits.
  for (int ms = 0; ms <= 10000; ms += 7) {
    values.push_back(static_cast<float>(ms) / 3.0F);
  }
  // The fixed seed makes each run test the same values.
  std::mt19937 rng(20261222);
  for (int i = 0; i < 200000; ++i) {
    const std::uint32_t bits = rng();
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    // Random bits reach subnormals and infinities too; only NaNs are dropped.
    if (!std::isnan(f)) {
      values.push_back(f);
    }
  }
  for (float f : values) {
    // ASSERT ends the test at the first mismatch instead of reporting thousands.
    ASSERT_EQ(script::shortest_text_portable(f), to_chars_text(f)) << "bits of " << f;
    ASSERT_EQ(script::shortest_text(f), to_chars_text(f));
  }
}

TEST(NumberText, ParseRealTakesWholeDecimalsOnly) {
  struct row {
    const char* text;
    std::optional<double> want;
  };
  // Refused rows include texts strtod would take, wholly or as a prefix: "+5", " 5", "0x10",
  // "inf", "85bpm".
  const std::vector<row> rows = {
      {"85", 85.0},
      {"85.5", 85.5},
      {"-2", -2.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e2", 100.0},
      {"1E-2", 0.01},
      {"2.5e+1", 25.0},
      {"", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {"+5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"1e", std::nullopt},
      {"0x10", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"1.2.3", std::nullopt},
      {"85bpm", std::nullopt},
  };
  for (const row& r : rows) {
    // An empty optional equals only another empty one, so a refusal cannot pass as 0.
    EXPECT_EQ(script::parse_real(r.text), r.want) << '"' << r.text << '"';
  }
}

}  // namespace
