// A tab's staff lines, one line at a time: steps and their marks, bars,
// labels, repeat counts and signs; and the lines beside them that name
// labels (legends) or accent steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "check/grid_format.h"
#include "score/tab_labels.h"

namespace score::tab {

// Marks a step may hold; a step may also be a mark in parentheses, "(o)", a
// ghost note. The digits are hits of velocity tabs, 9 the loudest.
inline constexpr std::string_view step_marks = "-xXoOgfd#.123456789";
inline constexpr std::string_view step_letters = "xXoOgfd";
inline bool is_step_mark(char c) { return step_marks.find(c) != std::string_view::npos; }
inline bool is_hit_mark(char c) { return c != check::grid_format::rest_mark && is_step_mark(c); }
inline bool is_velocity(char c) { return c >= '1' && c <= '9'; }

// The length of the parenthesized mark "(x)" at the start of s, or 0.
inline std::size_t ghost_group(std::string_view s) {
  return s.size() >= 3 && s[0] == '(' && is_hit_mark(s[1]) && s[2] == ')' ? 3 : 0;
}

// Calls f(mark, ghost, column) for each step of a bar, columns from the
// bar's first byte. grouped: the blanks inside the bar group its steps
// ("---- o--- ---- o---") and are no steps.
template <class F>
void for_each_step(std::string_view bar, F f, bool grouped = false) {
  for (std::size_t i = 0; i < bar.size();) {
    if (grouped && (bar[i] == ' ' || bar[i] == '\t')) {
      ++i;
    } else if (ghost_group(bar.substr(i)) != 0) {
      f(bar[i + 1], true, i + 1);
      i += 3;
    } else {
      f(bar[i], false, i);
      ++i;
    }
  }
}

inline std::size_t steps_in(std::string_view bar, bool grouped = false) {
  std::size_t n = 0;
  for_each_step(
      bar, [&n](char, bool, std::size_t) { ++n; }, grouped);
  return n;
}

// A repeat on a line of its own: "x2", "| ==== 4x ==== |", "(repeat 3 times)".
// 0 for a count out of range.
std::optional<std::int64_t> parse_repeat_line(std::string_view line);

struct bar {
  std::size_t at = 0;  // column of its first byte in its line
  std::string_view text;
};

// One staff line: "LABEL[:/]|bar|bar|...|[ x2]", "LABEL bar", "LABEL
// bar|bar|"; "|:" and ":|" around bars repeat them.
struct staff {
  std::string_view label;
  std::vector<bar> bars;
  std::optional<std::int64_t> repeat;  // its count after the last bar (0: out of range)
  std::size_t repeat_from = 0;         // bars [repeat_from, repeat_to) between |: and :|
  std::size_t repeat_to = 0;
};

// The label at the start of line (letters and digits, at least one letter,
// words joined by one hyphen, underscore or space; a later word of step
// marks only, "x", or of digits right before a step, "8-", is a bar), and
// where it ends.
std::optional<std::pair<std::string_view, std::size_t>> parse_label(std::string_view line);

// One entry of a legend: a label and the name it is given.
struct legend_entry {
  std::string_view label;
  std::string_view name;
};

// A legend line, "B - Bass Drum", "SD = snare", "o : open", or several
// entries on one line, "B = Bass drum HH = Hi-hat S = Snare drum": a label,
// a separator, then a word of two letters or more that no bar holds, and so
// on. Its entries, none if the line is no legend.
std::vector<legend_entry> parse_legend_line(std::string_view line);

// A legend drawn as a staff line, "SN|-Snare drum------|": a label, then
// between bar lines a word of three letters or more that no mark spells.
std::optional<legend_entry> parse_legend_staff(std::string_view line);

// Whether a line is a staff line, and its parts (views into line). A label
// labels knows nothing of (neither a voice nor an instrument) makes a staff
// line when its bars stand between bar lines and are mostly marks, or, without
// bar lines, when its bar is a run of steps; two steps or more. Blanks inside
// a bar are kept: whether they group its steps is the system's to say.
std::optional<staff> parse_staff(std::string_view line, const label_book& labels);

// An accent line: '>' above the steps they accent, with spaces, rests and
// bar lines around them.
bool is_accent_line(std::string_view line);

}  // namespace score::tab
