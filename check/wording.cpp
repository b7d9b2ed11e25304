/*
 * Turns numbers, names and lists into the short texts used in messages. The numeric functions
 * print with a fixed number of decimals first and then trim the text, so rounding is settled
 * before any zero is dropped. The functions share no state and can be called in any order.
 */
#include "check/wording.h"

#include <cmath>
#include <cstdio>

#include "script/lines.h"

namespace check::wording {

std::string_view without_newline(std::string_view s) {
  // Takes off one newline at most: two at the end leave one.
  return !s.empty() && s.back() == '\n' ? s.substr(0, s.size() - 1) : s;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && script::is_space(s.front())) {
    s.remove_prefix(1);
  }
  while (!s.empty() && script::is_space(s.back())) {
    s.remove_suffix(1);
  }
  return s;
}

std::string quoted(std::string_view s, std::size_t max_chars) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The limit counts input bytes, not the escaped output: with a limit of 3, abcd becomes
    // "abc...".
    if (i == max_chars) {
      out += "...";
      break;
    }
    // Unsigned, so that a byte from 128 up prints as two hex digits instead of a sign-extended
    // number.
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 32 || c >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string number(float v) {
  char s[32];
  std::snprintf(s, sizeof s, "%g", static_cast<double>(v));
  return s;
}

std::string ms(std::int64_t samples) {
  char s[32];
  std::snprintf(s, sizeof s, "%.1f", static_cast<double>(samples) / samples_per_ms);
  std::string out = s;
  if (out.size() > 2 && out.compare(out.size() - 2, 2, ".0") == 0) {
    out.resize(out.size() - 2);
  }
  // A sample or two would round to nothing: 1 sample prints as 0.0, is cut to 0, and becomes 0.02
  // here. A true 0 stays 0.
  if ((out == "0" || out == "-0") && samples != 0) {
    std::snprintf(s, sizeof s, "%.2f", static_cast<double>(samples) / samples_per_ms);
    out = s;
  }
  return out;
}

std::string two_decimals(double v) {
  char s[48];
  std::snprintf(s, sizeof s, "%.2f", v);
  std::string out = s;
  // Stops at the decimal point at the latest, so 100.00 becomes 100 and not 1.
  while (out.back() == '0') {
    out.pop_back();
  }
  if (out.back() == '.') {
    out.pop_back();
  }
  return out;
}

std::string peak_level(std::int64_t peak) {
  // The logarithm of 0 is not finite, hence the separate word. A peak of twice half_range reads
  // +6.0.
  if (peak == 0) {
    return "silent";
  }
  char s[32];
  std::snprintf(s, sizeof s, "peak %+.1f dBFS", 20 * std::log10(static_cast<double>(peak) / half_range));
  return s;
}

std::string plural(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string list_lines(const std::vector<std::int64_t>& lines, std::int64_t more) {
  std::string out;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) {
      // With more lines to come, the closing "and" belongs to the tail below.
      out += k + 1 == lines.size() && more == 0 ? " and " : ", ";
    }
    out += std::to_string(lines[k]);
  }
  if (more > 0) {
    out += ", ... and " + std::to_string(more) + " more";
  }
  return out;
}

}  // namespace check::wording
