#include "score/tab_staff.h"

#include <algorithm>
#include <string>

#include "score/tab_text.h"
#include "script/lines.h"

namespace score::tab {

namespace {

// The bytes of the run of steps at the start of s, and how many steps.
struct step_run {
  std::size_t bytes = 0;
  std::size_t steps = 0;
};
step_run run_of_steps(std::string_view s) {
  step_run r;
  while (r.bytes < s.size()) {
    const std::size_t g = ghost_group(s.substr(r.bytes));
    if (g == 0 && !is_step_mark(s[r.bytes])) {
      break;
    }
    r.bytes += g == 0 ? 1 : g;
    ++r.steps;
  }
  return r;
}

// A repeat count as tabs write it: "x2", "X3", "x 4", "(x2)", "2x", "4X",
// "×2", "repeat 4x", "repeat 4 times". 0 for a count out of range.
std::optional<std::int64_t> parse_repeat(std::string_view s) {
  s = trim(s);
  if (s.size() >= 2 && s.front() == '(' && s.back() == ')') {
    s = trim(s.substr(1, s.size() - 2));
  }
  if (const auto r = after_word(s, "repeat")) {
    s = skip_blanks(*r);
  }
  if (const auto r = after_word(s, "times")) {
    (void)r;
    return std::nullopt;
  }
  const auto is_times = [](std::string_view t, std::size_t& used) {
    constexpr std::string_view sign = "\xC3\x97";  // U+00D7 multiplication sign
    if (!t.empty() && (t[0] == 'x' || t[0] == 'X')) {
      used = 1;
      return true;
    }
    if (t.starts_with(sign)) {
      used = sign.size();
      return true;
    }
    return false;
  };
  std::size_t used = 0;
  bool sign_first = false;
  if (is_times(s, used)) {
    sign_first = true;
    s = skip_blanks(s.substr(used));
  }
  std::size_t digits = 0;
  while (digits < s.size() && script::is_digit(s[digits])) {
    ++digits;
  }
  if (digits == 0) {
    return std::nullopt;
  }
  const std::string_view number = s.substr(0, digits);
  std::string_view rest = skip_blanks(s.substr(digits));
  if (!sign_first) {
    // "2x", "4 times", or a bare "repeat 4"
    if (is_times(rest, used)) {
      rest = rest.substr(used);
    } else if (const auto r = after_word(rest, "times")) {
      rest = *r;
    } else if (!rest.empty()) {
      return std::nullopt;
    }
  } else if (const auto r = after_word(rest, "times")) {
    rest = *r;
  }
  if (!trim(rest).empty()) {
    return std::nullopt;
  }
  if (digits > 4) {
    return 0;
  }
  return std::stoll(std::string(number));
}

}  // namespace

std::optional<std::int64_t> parse_repeat_line(std::string_view line) {
  constexpr std::string_view decoration = " \t|=-_*~[]";
  const std::size_t b = line.find_first_not_of(decoration);
  if (b == std::string_view::npos) {
    return std::nullopt;
  }
  const std::size_t e = line.find_last_not_of(decoration);
  return parse_repeat(line.substr(b, e + 1 - b));
}

std::optional<std::pair<std::string_view, std::size_t>> parse_label(std::string_view line) {
  constexpr std::size_t max_label = 16;
  std::size_t i = 0;
  while (i < line.size() && is_blank(line[i])) {
    ++i;
  }
  const std::size_t begin = i;
  if (i >= line.size() || !is_word(line[i])) {
    return std::nullopt;
  }
  while (i < line.size() && is_word(line[i])) {
    ++i;
  }
  while (i + 1 < line.size() && (line[i] == '-' || line[i] == '_' || line[i] == ' ') &&
         is_word(line[i + 1])) {
    std::size_t j = i + 1;
    bool marks_only = true;
    bool digits_only = true;
    while (j < line.size() && is_word(line[j])) {
      marks_only = marks_only && step_letters.find(line[j]) != std::string_view::npos;
      digits_only = digits_only && is_velocity(line[j]);
      ++j;
    }
    // "HH x-x-": x is a step; "BD 8-4-": 8 is one too; "Tom 2|" is a label.
    if (marks_only || (digits_only && j < line.size() && is_step_mark(line[j]))) {
      break;
    }
    i = j;
  }
  const std::string_view label = line.substr(begin, i - begin);
  if (label.size() > max_label || std::none_of(label.begin(), label.end(), is_alpha)) {
    return std::nullopt;
  }
  return std::pair{label, i};
}

namespace {

// The name of a legend entry at the start of s: a word of two letters or
// more that no bar holds.
bool starts_name(std::string_view s) {
  std::size_t n = 0;
  bool marks_only = true;
  while (n < s.size() && is_alpha(s[n])) {
    marks_only = marks_only && step_letters.find(s[n]) != std::string_view::npos;
    ++n;
  }
  return n >= 2 && !marks_only;
}

// The separator of a legend entry at the start of s ("- ", "= ", ": ",
// blanks around it), and the name's start after it, or 0. A hyphen needs a
// blank after it, so that "Hi-Hat" stays one name.
std::size_t after_separator(std::string_view s, bool first) {
  std::size_t i = 0;
  while (i < s.size() && is_blank(s[i])) {
    ++i;
  }
  if (i >= s.size() || (s[i] != '-' && s[i] != '=' && s[i] != ':')) {
    return 0;
  }
  const bool hyphen = s[i] == '-';
  // "--", "==" and ":=" ... once: "S -- Snare".
  const char sep = s[i];
  ++i;
  if (i < s.size() && (s[i] == sep || s[i] == '=' || s[i] == '>')) {
    ++i;
  }
  const std::size_t sep_end = i;
  while (i < s.size() && is_blank(s[i])) {
    ++i;
  }
  if (hyphen && !first && i == sep_end) {
    return 0;
  }
  return starts_name(s.substr(i)) ? i : 0;
}

}  // namespace

std::vector<legend_entry> parse_legend_line(std::string_view line) {
  std::vector<legend_entry> entries;
  const auto label = parse_label(line);
  if (!label) {
    return entries;
  }
  std::size_t name = after_separator(line.substr(label->second), true);
  if (name == 0) {
    return entries;
  }
  name += label->second;
  std::string_view current = label->first;
  // Another entry starts at a blank, a word and a separator followed by a
  // name: "... HH = Hi-hat".
  for (std::size_t j = name; j + 1 < line.size(); ++j) {
    if (!is_blank(line[j]) || !is_word(line[j + 1])) {
      continue;
    }
    std::size_t k = j + 1;
    while (k < line.size() && is_word(line[k])) {
      ++k;
    }
    const std::string_view word = line.substr(j + 1, k - j - 1);
    const std::size_t next = after_separator(line.substr(k), false);
    if (next == 0 || std::none_of(word.begin(), word.end(), is_alpha)) {
      continue;
    }
    entries.push_back({current, trim(line.substr(name, j - name))});
    current = word;
    name = k + next;
    j = name;
  }
  entries.push_back({current, trim(line.substr(name))});
  return entries;
}

std::optional<legend_entry> parse_legend_staff(std::string_view line) {
  const auto label = parse_label(line);
  if (!label) {
    return std::nullopt;
  }
  std::string_view rest = skip_blanks(line.substr(label->second));
  if (!rest.empty() && (rest[0] == ':' || rest[0] == '/')) {
    rest = skip_blanks(rest.substr(1));
  }
  if (rest.empty() || rest[0] != '|') {
    return std::nullopt;
  }
  rest.remove_prefix(1);
  rest = rest.substr(0, rest.find('|'));
  bool word = false;
  for (std::size_t i = 0; i < rest.size() && !word;) {
    std::size_t n = 0;
    std::size_t letters = 0;  // letters no mark spells
    while (i + n < rest.size() && is_alpha(rest[i + n])) {
      letters += step_letters.find(rest[i + n]) == std::string_view::npos ? 1 : 0;
      ++n;
    }
    constexpr std::size_t min_word = 3;
    word = n >= min_word && letters >= 2;
    i += n == 0 ? 1 : n;
  }
  if (!word) {
    return std::nullopt;
  }
  const std::size_t b = rest.find_first_not_of(" \t-=_");
  const std::size_t e = rest.find_last_not_of(" \t-=_");
  return legend_entry{label->first, rest.substr(b, e + 1 - b)};
}

namespace {

// Whether a bar of a line whose label has no meaning looks like steps: at
// least half of it marks, blanks and repeat signs aside.
bool mostly_marks(std::string_view seg) {
  std::size_t marks = 0;
  std::size_t other = 0;
  for (const char c : seg) {
    if (is_step_mark(c) || c == '(' || c == ')') {
      ++marks;
    } else if (!is_blank(c) && c != ':') {
      ++other;
    }
  }
  return marks > 0 && other <= marks;
}

// Whether s holds a mark other than a digit or a dot: a bar without bar lines
// of digits alone ("Tempo: 96") is a number, not steps.
bool holds_stroke(std::string_view s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return is_step_mark(c) && !is_velocity(c) && c != '.'; });
}

}  // namespace

std::optional<staff> parse_staff(std::string_view line, const label_book& labels) {
  const auto label = parse_label(line);
  if (!label) {
    return std::nullopt;
  }
  staff s;
  s.label = label->first;
  const bool is_known = labels.is_known(s.label);
  std::size_t i = label->second;
  while (i < line.size() && is_blank(line[i])) {
    ++i;
  }
  if (i < line.size() && (line[i] == ':' || line[i] == '/')) {
    ++i;
  }
  while (i < line.size() && is_blank(line[i])) {
    ++i;
  }
  if (i >= line.size()) {
    return std::nullopt;
  }
  if (line[i] != '|' && run_of_steps(line.substr(i)).steps == 0) {
    return std::nullopt;
  }
  std::size_t total = 0;
  bool open_repeat = false;
  // Bars between bar lines; the text after the last one is a bar too when it
  // starts with steps, and the rest of it a repeat count or a remark.
  while (i < line.size()) {
    const std::size_t pipe = line.find('|', i);
    if (pipe == std::string_view::npos) {
      std::string_view tail = line.substr(i);
      const std::size_t lead = tail.size() - skip_blanks(tail).size();
      tail = skip_blanks(tail);
      const step_run r = run_of_steps(tail);
      const bool run_ends = r.bytes == tail.size() || is_blank(tail[r.bytes]);
      if (!parse_repeat(tail) && r.steps > 0 && run_ends) {
        // Runs parted by single blanks are groups of one bar: "-- o- -- o-".
        std::size_t end = r.bytes;
        while (end + 1 < tail.size() && is_blank(tail[end]) && !is_blank(tail[end + 1])) {
          const std::string_view next = tail.substr(end + 1);
          const step_run g = run_of_steps(next);
          const bool ends = g.bytes == next.size() || is_blank(next[g.bytes]);
          if (g.steps == 0 || !ends || parse_repeat(next.substr(0, g.bytes)) || parse_repeat(next)) {
            break;
          }
          end += 1 + g.bytes;
        }
        const std::string_view run = tail.substr(0, end);
        // Without bar lines, digits are steps only where the label plays:
        // "Tempo: -5" is a number.
        const bool digits = std::any_of(run.begin(), run.end(), is_velocity);
        if (holds_stroke(run) && (is_known || !digits)) {
          s.bars.push_back({i + lead, run});
          total += steps_in(run, true);
          tail = tail.substr(end);
        }
      }
      if (!trim(tail).empty()) {
        s.repeat = parse_repeat(tail);
      }
      break;
    }
    std::string_view seg = line.substr(i, pipe - i);
    std::size_t at = i;
    i = pipe + 1;
    // "|:" opens a repeat, ":|" closes it; a space just inside a bar line is
    // padding.
    const std::size_t lead = seg.size() - skip_blanks(seg).size();
    seg = trim(seg);
    at += lead;
    if (seg.starts_with(':')) {
      seg = seg.substr(1);
      ++at;
      open_repeat = true;
      s.repeat_from = s.bars.size();
    }
    bool close = false;
    if (seg.ends_with(':')) {
      seg.remove_suffix(1);
      close = true;
    }
    const std::size_t lead2 = seg.size() - skip_blanks(seg).size();
    seg = trim(seg);
    at += lead2;
    if (!seg.empty()) {
      // Digits alone between bar lines are a count ("Count |1 + 2 + |").
      if (!is_known && (!mostly_marks(seg) || !holds_stroke(seg))) {
        return std::nullopt;
      }
      s.bars.push_back({at, seg});
      total += steps_in(seg, true);
    }
    if (close && s.bars.size() > s.repeat_from) {
      s.repeat_to = s.bars.size();
      open_repeat = false;
    }
  }
  if (open_repeat && s.repeat_to == 0 && s.bars.size() > s.repeat_from) {
    s.repeat_to = s.bars.size();  // "|:" without its ":|": to the line's end
  }
  if (s.bars.empty() || (!is_known && total < 2)) {
    return std::nullopt;
  }
  return s;
}

bool is_accent_line(std::string_view line) {
  return line.find('>') != std::string_view::npos &&
         line.find_first_not_of(" \t|->.") == std::string_view::npos;
}

}  // namespace score::tab
