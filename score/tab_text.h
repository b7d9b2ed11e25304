// The text helpers of the tab reader's line parsers: ASCII classes, blanks,
// case and the normalized form labels are compared in.
#pragma once

#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "script/lines.h"

namespace score::tab {

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
inline bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_word(char c) { return is_alpha(c) || script::is_digit(c); }

inline std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return r;
}

// A label compared without case and without its separators: "Hi-Hat",
// "hi hat" and "HIHAT" are one label.
inline std::string normalized(std::string_view s) {
  std::string r;
  for (const char c : s) {
    if (is_word(c)) {
      r += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return r;
}

// The key a label is told apart by within a tab: its normalized form, with
// its case kept when that form is one or two characters long, as tabs tell
// short labels apart by case ("t" a small tom, "T" a middle one); longer
// labels are words, whose case does not matter ("Hi-Hat", "HIHAT").
inline std::string label_key(std::string_view s) {
  std::string r;
  for (const char c : s) {
    if (is_word(c)) {
      r += c;
    }
  }
  constexpr std::size_t max_cased = 2;
  return r.size() <= max_cased ? r : lower(r);
}

inline std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) {
    s.remove_prefix(1);
  }
  while (!s.empty() && is_blank(s.back())) {
    s.remove_suffix(1);
  }
  return s;
}

inline std::string_view skip_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) {
    s.remove_prefix(1);
  }
  return s;
}

// s without the prefix p (ASCII, any case), or nullopt.
inline std::optional<std::string_view> after_word(std::string_view s, std::string_view p) {
  if (s.size() < p.size() || lower(s.substr(0, p.size())) != p) {
    return std::nullopt;
  }
  return s.substr(p.size());
}

}  // namespace score::tab
