/*
 * Recognises the tempo, metre and swing lines of a tab, each parser taking one line and sharing no
 * state with the others. An empty result means the line is not of that kind, so a caller can try
 * another reading. Tempo and swing values go through number_token, which keeps the text as written
 * even when its value is refused. Metre text goes through parse_meter, whether it stands alone,
 * after a keyword or as one of several marks on a line.
 */
#include "score/tab_directives.h"

#include <algorithm>
#include <string>

#include "score/hits.h"
#include "score/import.h"
#include "score/tab.h"
#include "score/tab_text.h"
#include "script/lines.h"

namespace score::tab {

namespace {

// The number at the start of s, and its value if it lies within [lo, hi].
given_number number_token(std::string_view s, std::int64_t lo, std::int64_t hi) {
  s = skip_blanks(s);
  std::size_t n = 0;
  // The number ends at a blank, a bracket, a percent sign or an attached
  // "bpm" ("134bpm").
  while (n < s.size() && !is_blank(s[n]) && s[n] != ')' && s[n] != '%' && s[n] != ';' &&
         !(n > 0 && after_word(s.substr(n), "bpm"))) {
    ++n;
  }
  given_number g{s.substr(0, n), std::nullopt};
  std::size_t used = 0;
  const auto v = parse_milli(g.text, &used);
  // The whole token must parse: "120x" keeps its text but gets no value, as does a number outside
  // [lo, hi].
  if (v && used == g.text.size() && *v >= lo && *v <= hi) {
    g.milli = v;
  }
  return g;
}

}  // namespace

std::optional<given_number> parse_tempo_line(std::string_view line) {
  line = trim(line);
  const auto after_sep = [](std::string_view s) {
    s = skip_blanks(s);
    if (!s.empty() && (s[0] == ':' || s[0] == '=')) {
      s.remove_prefix(1);
    }
    return s;
  };
  constexpr std::string_view crotchet = "\xE2\x99\xA9";  // U+2669 quarter note
  std::optional<std::string_view> value;
  if (const auto r = after_word(line, "tempo")) {
    value = after_sep(*r);
  } else if (const auto r = after_word(line, "bpm")) {
    value = after_sep(*r);
  } else if (line.starts_with(crotchet)) {
    value = after_sep(line.substr(crotchet.size()));
  } else if ((line.starts_with('q') || line.starts_with('Q')) &&
             skip_blanks(line.substr(1)).starts_with('=')) {
    value = after_sep(line.substr(1));
  }
  // Once a keyword matched, the search for "N bpm" below is not tried. With nothing after the
  // keyword the line is no tempo line; with a bad number it still is one, returned without a
  // value.
  if (value) {
    if (skip_blanks(*value).empty()) {
      return std::nullopt;
    }
    return number_token(*value, min_bpm_milli, max_bpm_milli);
  }
  // "N bpm" anywhere: the word before bpm.
  const std::string l = lower(line);
  // Positions found in l are used to cut line, so lower must keep every byte in its place. In
  // "Play (120 bpm)" at is 10, e backs up to 9 and b to 6, which gives "120".
  for (std::size_t at = l.find("bpm"); at != std::string::npos; at = l.find("bpm", at + 1)) {
    // Passes over "bpm" inside a longer word; a digit may touch it, as in "134bpm".
    if ((at + 3 < l.size() && is_alpha(l[at + 3])) || (at > 0 && is_alpha(l[at - 1]))) {
      continue;
    }
    std::size_t e = at;
    while (e > 0 && is_blank(l[e - 1])) {
      --e;
    }
    std::size_t b = e;
    while (b > 0 && !is_blank(l[b - 1]) && l[b - 1] != '(') {
      --b;
    }
    if (b < e) {
      return number_token(line.substr(b, e - b), min_bpm_milli, max_bpm_milli);
    }
  }
  return std::nullopt;
}

std::optional<meter> parse_meter(std::string_view s) {
  s = trim(s);
  const std::size_t slash = s.find('/');
  // At most two characters on each side, so the stoi calls below cannot overflow; the digit check
  // then ensures they have something to convert.
  if (slash == 0 || slash == std::string_view::npos || slash > 2 || s.size() - slash - 1 > 2 ||
      s.size() == slash + 1) {
    return std::nullopt;
  }
  const auto digits = [](std::string_view t) { return std::all_of(t.begin(), t.end(), script::is_digit); };
  if (!digits(s.substr(0, slash)) || !digits(s.substr(slash + 1))) {
    return std::nullopt;
  }
  const int n = std::stoi(std::string(s.substr(0, slash)));
  const int d = std::stoi(std::string(s.substr(slash + 1)));
  constexpr int max_beats = 64;
  constexpr int max_unit = 64;
  // d & (d - 1) is zero only for a power of two: 8 & 7 is 0, but 6 & 5 is 4, so 4/6 is refused.
  if (n < 1 || n > max_beats || d < 1 || d > max_unit || (d & (d - 1)) != 0) {
    return std::nullopt;
  }
  return meter{n, d};
}

std::vector<metre_mark> parse_metre_marks(std::string_view line) {
  std::vector<metre_mark> marks;
  constexpr std::size_t max_marks = 256;
  for (std::size_t i = 0; i < line.size();) {
    if (is_blank(line[i]) || line[i] == '|') {
      ++i;
      continue;
    }
    std::size_t e = i;
    while (e < line.size() && !is_blank(line[e]) && line[e] != '|') {
      ++e;
    }
    const std::optional<meter> m = parse_meter(line.substr(i, e - i));
    // One word that is no metre, or one mark too many, rejects the whole line rather than
    // returning part of it.
    if (!m || marks.size() >= max_marks) {
      return {};
    }
    // The mark keeps its byte offset in the line as passed, untrimmed: "| 4/4   | 3/4" gives
    // offsets 2 and 10.
    marks.push_back({i, *m});
    i = e;
  }
  return marks;
}

std::optional<std::string_view> meter_line(std::string_view line) {
  line = trim(line);
  std::optional<std::string_view> r = after_word(line, "time");
  if (!r) {
    r = after_word(line, "meter");
  }
  if (!r) {
    r = after_word(line, "metre");
  }
  if (!r) {
    // Without a keyword the whole line must be a valid metre. After a keyword only a leading digit
    // is required, so "Time: 7/5" returns "7/5" and the caller still has to parse it.
    return parse_meter(line) ? std::optional(line) : std::nullopt;
  }
  std::string_view s = skip_blanks(*r);
  if (const auto sig = after_word(s, "signature")) {
    s = skip_blanks(*sig);
  }
  if (!s.empty() && (s[0] == ':' || s[0] == '=')) {
    s = skip_blanks(s.substr(1));
  }
  if (s.empty() || !script::is_digit(s[0])) {
    return std::nullopt;  // "Time: fast" and the like are remarks
  }
  return s;
}

std::optional<swing_given> parse_swing_line(std::string_view line) {
  const auto r = after_word(trim(line), "swing");
  if (!r || (!r->empty() && is_alpha((*r)[0]))) {
    return std::nullopt;
  }
  std::string_view s = skip_blanks(*r);
  if (!s.empty() && (s[0] == ':' || s[0] == '=')) {
    s = skip_blanks(s.substr(1));
  }
  if (s.empty()) {
    return std::nullopt;
  }
  swing_given g;
  if (s.starts_with("8:")) {
    g.unit = 8;
    s.remove_prefix(2);
  } else if (s.starts_with("16:")) {
    // The unit is left at its default here; only "8:" changes it.
    s.remove_prefix(3);
  }
  g.percent = number_token(s, min_swing_milli, max_swing_milli);
  return g;
}

}  // namespace score::tab
