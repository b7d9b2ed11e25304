#include "script/number_text.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace script {

namespace {

// Digits a float needs at most to read back as itself.
constexpr int max_float_digits = 9;

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::string shortest_text_portable(float f) {
  const double v = f;  // exact: every float is a double
  // The fewest significant digits that read back as f; printf rounds them
  // correctly, so they are the nearest such digits, as std::to_chars picks.
  std::array<char, 48> sci{};
  int precision = 1;
  for (; precision < max_float_digits; ++precision) {
    std::snprintf(sci.data(), sci.size(), "%.*e", precision - 1, v);
    if (std::strtof(sci.data(), nullptr) == f) {
      break;
    }
  }
  std::snprintf(sci.data(), sci.size(), "%.*e", precision - 1, v);
  const std::string_view text(sci.data());
  if (text == "inf" || text == "-inf" || text == "nan" || text == "-nan") {
    return std::string(text);
  }
  // text is [-]d[.ddd]e(+|-)XX: split it into sign, digits and exponent.
  const bool negative = text.front() == '-';
  const std::size_t e_at = text.find('e');
  std::string digits;
  for (char c : text.substr(negative ? 1 : 0, e_at - (negative ? 1 : 0))) {
    if (c != '.') {
      digits += c;
    }
  }
  const int exponent = std::atoi(text.substr(e_at + 1).data());
  const std::string sign = negative ? "-" : "";

  std::string scientific = sign + digits.substr(0, 1);
  if (digits.size() > 1) {
    scientific += "." + digits.substr(1);
  }
  scientific += exponent < 0 ? "e-" : "e+";
  const std::string exp_digits = std::to_string(std::abs(exponent));
  scientific += (exp_digits.size() < 2 ? "0" : "") + exp_digits;

  std::string fixed = sign;
  const auto n = static_cast<int>(digits.size());
  if (exponent >= n - 1) {
    // A whole number: of the texts of this length the closest to f is its
    // exact value (f is whole here, since no other float reads back from a
    // whole decimal), not the short digits padded with zeros.
    std::array<char, 48> whole{};
    std::snprintf(whole.data(), whole.size(), "%.0f", v);
    fixed = whole.data();
  } else if (exponent >= 0) {
    const auto point = static_cast<std::size_t>(exponent) + 1;  // digits before the point
    fixed += digits.substr(0, point) + "." + digits.substr(point);
  } else {
    const auto zeros = static_cast<std::size_t>(-exponent) - 1;  // after the point, before the digits
    fixed += "0." + std::string(zeros, '0') + digits;
  }
  return fixed.size() <= scientific.size() ? fixed : scientific;
}

std::string shortest_text(float f) {
#if defined(__cpp_lib_to_chars)
  std::array<char, 32> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), f);
  return {buf.data(), r.ptr};
#else
  return shortest_text_portable(f);
#endif
}

std::optional<double> parse_real(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') {
    ++i;
  }
  std::size_t digits = 0;
  for (; i < s.size() && is_digit(s[i]); ++i) {
    ++digits;
  }
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && is_digit(s[i]); ++i) {
      ++digits;
    }
  }
  if (digits == 0) {
    return std::nullopt;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      ++i;
    }
    std::size_t exp_digits = 0;
    for (; i < s.size() && is_digit(s[i]); ++i) {
      ++exp_digits;
    }
    if (exp_digits == 0) {
      return std::nullopt;
    }
  }
  if (i != s.size()) {
    return std::nullopt;
  }
  const std::string text(s);  // strtod wants it zero-terminated
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace script
