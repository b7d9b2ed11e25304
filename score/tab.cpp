#include "score/tab.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/commands.h"
#include "script/lines.h"

namespace score {

namespace {

namespace grid_format = check::grid_format;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_word(char c) { return is_alpha(c) || script::is_digit(c); }

std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return r;
}

// A label compared without case and without its separators: "Hi-Hat",
// "hi hat" and "HIHAT" are one label.
std::string normalized(std::string_view s) {
  std::string r;
  for (const char c : s) {
    if (is_word(c)) {
      r += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return r;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) {
    s.remove_prefix(1);
  }
  while (!s.empty() && is_blank(s.back())) {
    s.remove_suffix(1);
  }
  return s;
}

std::string_view skip_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) {
    s.remove_prefix(1);
  }
  return s;
}

// s without the prefix p (ASCII, any case), or nullopt.
std::optional<std::string_view> after_word(std::string_view s, std::string_view p) {
  if (s.size() < p.size() || lower(s.substr(0, p.size())) != p) {
    return std::nullopt;
  }
  return s.substr(p.size());
}

i128 gcd(i128 a, i128 b) {
  a = a < 0 ? -a : a;
  b = b < 0 ? -b : b;
  while (b != 0) {
    const i128 t = a % b;
    a = b;
    b = t;
  }
  return a;
}

exact_ms reduced(exact_ms t) {
  const i128 g = gcd(t.num, t.den);
  return g > 1 ? exact_ms{t.num / g, t.den / g} : t;
}

exact_ms plus(exact_ms a, exact_ms b) { return reduced({a.num * b.den + b.num * a.den, a.den * b.den}); }
exact_ms minus(exact_ms a, exact_ms b) { return plus(a, {-b.num, b.den}); }
// a * num / den, den > 0.
exact_ms scaled(exact_ms a, i128 num, i128 den) { return reduced({a.num * num, a.den * den}); }
bool less(exact_ms a, exact_ms b) { return a.num * b.den < b.num * a.den; }

// ---------------------------------------------------------------- labels

// What a staff line's label plays.
struct resolved {
  std::optional<voice> v;
  bool foot = false;            // a hi-hat pedal line: o is a chick, not an open hat
  std::string_view instrument;  // what an unvoiced label names, for its warning
};

struct voiced_label {
  std::string_view label;  // normalized
  voice v;
  bool foot;
};
constexpr std::array<voiced_label, 32> voiced = {{
    {"bd", voice::bd, false},         {"b", voice::bd, false},         {"k", voice::bd, false},
    {"kd", voice::bd, false},         {"kick", voice::bd, false},      {"kickdrum", voice::bd, false},
    {"bass", voice::bd, false},       {"bassdrum", voice::bd, false},  {"sd", voice::sd, false},
    {"s", voice::sd, false},          {"sn", voice::sd, false},        {"snare", voice::sd, false},
    {"snaredrum", voice::sd, false},  {"hh", voice::hhc, false},       {"h", voice::hhc, false},
    {"hc", voice::hhc, false},        {"hhc", voice::hhc, false},      {"hat", voice::hhc, false},
    {"hihat", voice::hhc, false},     {"oh", voice::hho, false},       {"ho", voice::hho, false},
    {"ohh", voice::hho, false},       {"hho", voice::hho, false},      {"openhat", voice::hho, false},
    {"openhihat", voice::hho, false}, {"hf", voice::hhc, true},        {"fh", voice::hhc, true},
    {"hhf", voice::hhc, true},        {"hihatfoot", voice::hhc, true}, {"hatfoot", voice::hhc, true},
    {"hhfoot", voice::hhc, true},     {"foot", voice::hhc, true},
}};

// Instruments of a drum tab that no voice plays, by normalized label.
struct instrument {
  std::string_view label;
  std::string_view name;
};
constexpr std::array<instrument, 40> unvoiced = {{
    {"c", "crash cymbal"},
    {"cc", "crash cymbal"},
    {"cr", "crash cymbal"},
    {"crash", "crash cymbal"},
    {"crashcymbal", "crash cymbal"},
    {"cy", "cymbal"},
    {"cym", "cymbal"},
    {"cymbal", "cymbal"},
    {"cymbals", "cymbal"},
    {"r", "ride cymbal"},
    {"rc", "ride cymbal"},
    {"rd", "ride cymbal"},
    {"ride", "ride cymbal"},
    {"ridecymbal", "ride cymbal"},
    {"rb", "ride bell"},
    {"bell", "ride bell"},
    {"ridebell", "ride bell"},
    {"sp", "splash cymbal"},
    {"splash", "splash cymbal"},
    {"china", "china cymbal"},
    {"cn", "china cymbal"},
    {"t", "tom"},
    {"tom", "tom"},
    {"toms", "tom"},
    {"t1", "high tom"},
    {"tom1", "high tom"},
    {"ht", "high tom"},
    {"hightom", "high tom"},
    {"t2", "middle tom"},
    {"tom2", "middle tom"},
    {"mt", "middle tom"},
    {"midtom", "middle tom"},
    {"t3", "floor tom"},
    {"tom3", "floor tom"},
    {"ft", "floor tom"},
    {"floortom", "floor tom"},
    {"lt", "low tom"},
    {"lowtom", "low tom"},
    {"t4", "floor tom"},
    {"tom4", "floor tom"},
}};

resolved builtin(const std::string& norm) {
  for (const voiced_label& x : voiced) {
    if (x.label == norm) {
      return {x.v, x.foot, {}};
    }
  }
  for (const instrument& x : unvoiced) {
    if (x.label == norm) {
      return {std::nullopt, false, x.name};
    }
  }
  return {};
}

// What a legend's name ("Bass Drum", "open hi-hat", "Ride cymbal (bell)")
// stands for: its words looked for, the more particular first.
std::optional<resolved> legend_name(std::string_view name) {
  const std::string n = lower(name);
  const auto has = [&n](std::string_view w) { return n.find(w) != std::string::npos; };
  const bool hat = has("hat");
  if (hat && (has("foot") || has("pedal"))) {
    return resolved{voice::hhc, true, {}};
  }
  if (hat && has("open")) {
    return resolved{voice::hho, false, {}};
  }
  if (hat) {
    return resolved{voice::hhc, false, {}};
  }
  if (has("snare")) {
    return resolved{voice::sd, false, {}};
  }
  if (has("kick") || has("bass")) {
    return resolved{voice::bd, false, {}};
  }
  for (const std::string_view w : {"crash", "ride", "splash", "china", "cymbal", "bell", "tom"}) {
    if (has(w)) {
      return builtin(std::string(w));
    }
  }
  return std::nullopt;
}

struct legend {
  std::string label;  // normalized
  resolved what;
};

// ---------------------------------------------------------------- staff lines

// Marks a step may hold; a step may also be a mark in parentheses, "(o)", a
// ghost note.
constexpr std::string_view step_marks = "-xXoOgfd#.";
constexpr std::string_view step_letters = "xXoOgfd";
bool is_step_mark(char c) { return step_marks.find(c) != std::string_view::npos; }
bool is_hit_mark(char c) { return c != grid_format::rest_mark && is_step_mark(c); }

// The length of the parenthesized mark "(x)" at the start of s, or 0.
std::size_t ghost_group(std::string_view s) {
  return s.size() >= 3 && s[0] == '(' && is_hit_mark(s[1]) && s[2] == ')' ? 3 : 0;
}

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

// Calls f(mark, ghost, column) for each step of a bar, columns from the
// bar's first byte.
template <class F>
void for_each_step(std::string_view bar, F f) {
  for (std::size_t i = 0; i < bar.size();) {
    if (ghost_group(bar.substr(i)) != 0) {
      f(bar[i + 1], true, i + 1);
      i += 3;
    } else {
      f(bar[i], false, i);
      ++i;
    }
  }
}

std::size_t steps_in(std::string_view bar) {
  std::size_t n = 0;
  for_each_step(bar, [&n](char, bool, std::size_t) { ++n; });
  return n;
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

// A repeat on a line of its own: "x2", "| ==== 4x ==== |", "(repeat 3 times)".
std::optional<std::int64_t> parse_repeat_line(std::string_view line) {
  constexpr std::string_view decoration = " \t|=-_*~[]";
  const std::size_t b = line.find_first_not_of(decoration);
  if (b == std::string_view::npos) {
    return std::nullopt;
  }
  const std::size_t e = line.find_last_not_of(decoration);
  return parse_repeat(line.substr(b, e + 1 - b));
}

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

// The label at the start of line (letters and digits, words joined by one
// hyphen, underscore or space; a later word of step marks only, "x", is a
// bar), and where it ends.
std::optional<std::pair<std::string_view, std::size_t>> parse_label(std::string_view line) {
  constexpr std::size_t max_label = 16;
  std::size_t i = 0;
  while (i < line.size() && is_blank(line[i])) {
    ++i;
  }
  const std::size_t begin = i;
  if (i >= line.size() || !is_alpha(line[i])) {
    return std::nullopt;
  }
  while (i < line.size() && is_word(line[i])) {
    ++i;
  }
  while (i + 1 < line.size() && (line[i] == '-' || line[i] == '_' || line[i] == ' ') &&
         is_word(line[i + 1])) {
    std::size_t j = i + 1;
    bool marks_only = true;
    while (j < line.size() && is_word(line[j])) {
      marks_only = marks_only && step_letters.find(line[j]) != std::string_view::npos;
      ++j;
    }
    if (marks_only) {
      break;
    }
    i = j;
  }
  if (i - begin > max_label) {
    return std::nullopt;
  }
  return std::pair{line.substr(begin, i - begin), i};
}

// A legend line, "B - Bass Drum", "SD = snare", "o : open": a label, a
// separator, then a word of two letters or more that no bar holds.
std::optional<std::pair<std::string_view, std::string_view>> parse_legend_line(std::string_view line) {
  const auto label = parse_label(line);
  if (!label) {
    return std::nullopt;
  }
  std::string_view rest = skip_blanks(line.substr(label->second));
  if (rest.empty() || (rest[0] != '-' && rest[0] != '=' && rest[0] != ':')) {
    return std::nullopt;
  }
  rest = skip_blanks(rest.substr(1));
  std::size_t n = 0;
  bool marks_only = true;
  while (n < rest.size() && is_alpha(rest[n])) {
    marks_only = marks_only && step_letters.find(rest[n]) != std::string_view::npos;
    ++n;
  }
  if (n < 2 || marks_only) {
    return std::nullopt;
  }
  return std::pair{label->first, trim(rest)};
}

// Whether a line is a staff line, and its parts. known says whether a
// label has a meaning (a voice or an instrument): an unknown label makes a
// staff line only when every bar is a run of steps, two steps or more.
template <class Known>
std::optional<staff> parse_staff(std::string_view line, Known known) {
  const auto label = parse_label(line);
  if (!label) {
    return std::nullopt;
  }
  staff s;
  s.label = label->first;
  const bool is_known = known(s.label);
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
        s.bars.push_back({i + lead, tail.substr(0, r.bytes)});
        total += r.steps;
        tail = tail.substr(r.bytes);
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
      if (!is_known && run_of_steps(seg).bytes != seg.size()) {
        return std::nullopt;
      }
      s.bars.push_back({at, seg});
      total += steps_in(seg);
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

// An accent line: '>' above the steps they accent, with spaces, rests and
// bar lines around them.
bool is_accent_line(std::string_view line) {
  return line.find('>') != std::string_view::npos &&
         line.find_first_not_of(" \t|->.") == std::string_view::npos;
}

// ---------------------------------------------------------------- the grid

// A row of drumwav-check's grid: a command name, spaces, then marks.
struct grid_row {
  voice v = voice::bd;
  std::string_view marks;
};

std::optional<grid_row> parse_grid_row(std::string_view line) {
  line = trim(line);
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) {
    return std::nullopt;
  }
  const script::command* v = script::find_command(line.substr(0, space));
  if (v == nullptr) {
    return std::nullopt;
  }
  grid_row r;
  r.v = v->voice;
  r.marks = trim(line.substr(space));
  if (r.marks.empty() || !std::all_of(r.marks.begin(), r.marks.end(), grid_format::is_mark)) {
    return std::nullopt;
  }
  return r;
}

// The grid's column when its legend gives none, exactly.
constexpr std::int64_t default_columns_per_minute =
    std::int64_t{grid_format::default_bpm} * grid_format::default_steps_per_beat;
static_assert(60'000 % default_columns_per_minute == 0);
constexpr exact_ms grid_default_column = {60'000 / default_columns_per_minute, 1};

constexpr std::int64_t min_bpm_milli = 1'000;       // 1 bpm
constexpr std::int64_t max_bpm_milli = 10'000'000;  // 10000 bpm

// The column length the grid's legend line gives, if line is one:
// "one column = 125 ms; ..." or "one column = 1/K beat at N bpm (X ms); ...".
// In the second form the column is exactly 60000 / (N * K) ms.
std::optional<exact_ms> parse_legend(std::string_view line) {
  using namespace grid_format;
  const std::size_t at = line.find(legend_lead);
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view s = line.substr(at + legend_lead.size());
  std::size_t used = 0;
  if (s.starts_with(legend_fraction)) {
    s.remove_prefix(legend_fraction.size());
    const auto k = parse_milli(s, &used);
    // K whole, 1 to 1024 columns a beat; N 1 to 10000 bpm. Other values are
    // no legend drumwav-check draws (and would let the exact times'
    // denominators grow without bound).
    constexpr std::int64_t max_columns_per_beat = 1024;
    if (!k || *k % 1000 != 0 || *k == 0 || *k > max_columns_per_beat * 1000 ||
        !s.substr(used).starts_with(legend_beat)) {
      return std::nullopt;
    }
    s.remove_prefix(used + legend_beat.size());
    const auto n = parse_milli(s, &used);
    if (!n || *n < min_bpm_milli || *n > max_bpm_milli || !s.substr(used).starts_with(legend_bpm)) {
      return std::nullopt;
    }
    // 60000 ms / (N beats per minute * K columns per beat); N in thousandths.
    return reduced({static_cast<i128>(60'000) * 1000, static_cast<i128>(*n) * (*k / 1000)});
  }
  const auto x = parse_milli(s, &used);
  if (!x || *x == 0 || !s.substr(used).starts_with(legend_ms)) {
    return std::nullopt;
  }
  return reduced({*x, 1000});
}

// ---------------------------------------------------------------- directives

// A number a directive line gives, as written, and its value if it is a
// plain decimal (up to three decimals) within [lo, hi].
struct given_number {
  std::string_view text;
  std::optional<std::int64_t> milli;
};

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
  if (v && used == g.text.size() && *v >= lo && *v <= hi) {
    g.milli = v;
  }
  return g;
}

// "Tempo: 100 BPM", "tempo 96", "BPM: 134", "bpm = 60", "q=134", "♩ = 134",
// "100 bpm", "(134 BPM)": the number as written, if the line is one.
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
  if (value) {
    if (skip_blanks(*value).empty()) {
      return std::nullopt;
    }
    return number_token(*value, min_bpm_milli, max_bpm_milli);
  }
  // "N bpm" anywhere: the word before bpm.
  const std::string l = lower(line);
  for (std::size_t at = l.find("bpm"); at != std::string::npos; at = l.find("bpm", at + 1)) {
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

struct meter {
  int beats = 4;
  int unit = 4;
};

// "N/D" with N 1 to 64 and D a power of two up to 64.
std::optional<meter> parse_meter(std::string_view s) {
  s = trim(s);
  const std::size_t slash = s.find('/');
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
  if (n < 1 || n > max_beats || d < 1 || d > max_unit || (d & (d - 1)) != 0) {
    return std::nullopt;
  }
  return meter{n, d};
}

// "Time: 3/4", "Time signature: 6/8", "Meter 7/8", or "3/4" alone: the text
// of the meter, if the line is one.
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

// "Swing: 60%", "swing 66.7", "Swing: 8:60%": the swing, if the line is one.
struct swing_given {
  given_number percent;
  int unit = 16;
};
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
    s.remove_prefix(3);
  }
  g.percent = number_token(s, min_swing_milli, max_swing_milli);
  return g;
}

// ---------------------------------------------------------------- the reader

class tab_reader {
 public:
  tab_reader(const options& o, diagnostics& d, hit_list& hits, std::vector<legend> legends)
      : o_(o), d_(d), hits_(hits), legends_(std::move(legends)) {
    if (o.bpm_milli) {
      bpm_milli_ = *o.bpm_milli;
    }
    meter_ = {o.meter_beats, o.meter_unit};
    swing_milli_ = o.swing_milli.value_or(min_swing_milli);
    swing_unit_ = o.swing_unit;
  }

  // One line of the input (without its line end); false stops the reading.
  bool line(std::int64_t number, std::string_view text, bool too_long) {
    const auto known = [this](std::string_view l) { return is_known(l); };
    // A grid row ("s_bd   #---") before a staff line, which it would also read as.
    const std::optional<grid_row> gr = parse_grid_row(text);
    const std::optional<staff> st = gr || parse_legend_line(text) ? std::nullopt : parse_staff(text, known);
    // A line cut at the limit may have lost its closing bar line.
    if (too_long && (st || gr || parse_staff(std::string(text) + "|", known))) {
      d_.line_error(number, "staff line longer than " + std::to_string(max_line_bytes) + " bytes");
      return false;
    }
    if (gr) {
      if (!tab_lines_.empty() && !finish()) {
        return false;
      }
      return keep(number, text, grid_lines_);
    }
    if (st) {
      if (!grid_lines_.empty() && !finish()) {
        return false;
      }
      return staff_line(number, text, *st);
    }
    if (!grid_lines_.empty()) {
      const std::optional<exact_ms> step = parse_legend(text);
      if (step) {
        column_ = *step;
      }
      return finish();
    }
    const std::string_view t = trim(text);
    if (t.empty()) {
      // A blank line keeps the system open: its next staff line joins it
      // unless its label is already there.
      blank_since_staff_ = true;
      after_staff_ = false;
      return true;
    }
    if (is_accent_line(t)) {
      accent_ = std::string(text);
      after_staff_ = false;
      return true;
    }
    if (const std::optional<std::int64_t> r = parse_repeat_line(t)) {
      // Right under a system it repeats that system; anywhere else the next.
      if (after_staff_ && !tab_lines_.empty()) {
        after_staff_ = false;
        return set_repeat(number, *r, system_repeat_, system_repeat_line_);
      }
      if (!tab_lines_.empty() && !finish()) {
        return false;
      }
      return set_repeat(number, *r, next_repeat_, next_repeat_line_);
    }
    // Any other text (a title, a section name, a legend, a count) ends the
    // system.
    if (!tab_lines_.empty() && !finish()) {
      return false;
    }
    accent_.clear();
    directive(number, text);
    return true;
  }

  // The end of input. Returns the end of the pattern, absolute.
  std::optional<exact_ms> end(bool binary) {
    if (!finish()) {
      return std::nullopt;
    }
    if (!seen_staff_ && !seen_grid_) {
      std::string m = "no drum staff found: a staff line looks like \"HH|x-x-x-x-|\"";
      if (empty_) {
        m += " (the input is empty)";
      } else if (binary) {
        m += " (the input holds NUL bytes: it is no text)";
      }
      d_.error(m);
      return std::nullopt;
    }
    return origin_;
  }

  void saw_bytes() { empty_ = false; }

 private:
  struct kept_line {
    std::int64_t number;
    std::string text;
    std::string accent;  // the accent line right above it, or empty
  };

  bool is_known(std::string_view label) const {
    const resolved r = resolve(label);
    return r.v.has_value() || !r.instrument.empty();
  }

  // --map first, then the tab's own legend, then the usual labels.
  resolved resolve(std::string_view label) const {
    const std::string l = lower(label);
    const std::string n = normalized(label);
    for (const auto& [key, v] : o_.label_map) {
      if (key == l || normalized(key) == n) {
        return {v, false, {}};
      }
    }
    for (const legend& g : legends_) {
      if (g.label == n) {
        return g.what;
      }
    }
    return builtin(n);
  }

  bool keep(std::int64_t number, std::string_view text, std::vector<kept_line>& lines) {
    if (lines.size() >= max_system_lines) {
      d_.line_error(number, "a system of more than " + std::to_string(max_system_lines) + " staff lines");
      return false;
    }
    lines.push_back({number, std::string(text), {}});
    return true;
  }

  bool staff_line(std::int64_t number, std::string_view text, const staff& st) {
    // A label the system already has starts the next system; so does any
    // staff line after a blank line once the system has its repeat count.
    const std::string n = normalized(st.label);
    const bool repeated = std::any_of(tab_lines_.begin(), tab_lines_.end(), [&](const kept_line& k) {
      const auto label = parse_label(k.text);
      return label && normalized(label->first) == n;
    });
    const bool counted = system_repeat_line_ != 0 ||
                         std::any_of(tab_lines_.begin(), tab_lines_.end(),
                                     [&](const kept_line& k) { return staff_of(k.text).repeat.has_value(); });
    if (!tab_lines_.empty() && (repeated || (blank_since_staff_ && counted)) && !finish()) {
      return false;
    }
    seen_staff_ = true;
    blank_since_staff_ = false;
    after_staff_ = true;
    if (!keep(number, text, tab_lines_)) {
      return false;
    }
    tab_lines_.back().accent = std::move(accent_);
    accent_.clear();
    return true;
  }

  staff staff_of(const std::string& text) const {
    return *parse_staff(text, [this](std::string_view l) { return is_known(l); });
  }

  bool set_repeat(std::int64_t number, std::int64_t r, std::int64_t& repeat, std::int64_t& line) {
    if (r < 1 || r > max_repeat) {
      d_.line_error(number, "repeat count out of range (x1 to x" + std::to_string(max_repeat) + ")");
      return false;
    }
    repeat = r;
    line = number;
    return true;
  }

  // Tempo, meter and swing lines; any other text is a remark.
  void directive(std::int64_t number, std::string_view text) {
    if (text.find(grid_format::legend_lead) != std::string_view::npos) {
      return;  // a grid's legend without its rows
    }
    if (const auto s = parse_swing_line(text)) {
      swing_line(number, *s);
    } else if (const auto m = meter_line(text)) {
      meter_text(number, *m);
    } else if (const auto t = parse_tempo_line(text)) {
      tempo_line(number, *t);
    }
  }

  void tempo_line(std::int64_t number, const given_number& t) {
    if (!t.milli) {
      d_.line_warning(number, "tempo '" + std::string(t.text) +
                                  "' ignored: a tempo is a number of beats per minute from 1 to 10000, "
                                  "up to three decimals");
      return;
    }
    if (o_.bpm_milli) {
      if (!bpm_noted_) {
        d_.note("--bpm " + scaled_milli(*o_.bpm_milli) + " overrides the tab's tempo (" +
                scaled_milli(*t.milli) + " bpm on line " + std::to_string(number) + ")");
        bpm_noted_ = true;
      }
      return;
    }
    if (seen_staff_) {
      d_.line_warning(number,
                      "a tempo line after the first staff line is ignored: the whole tab plays at one tempo");
      return;
    }
    bpm_milli_ = *t.milli;
  }

  void meter_text(std::int64_t number, std::string_view text) {
    const std::optional<meter> m = parse_meter(text);
    if (!m) {
      d_.line_warning(number, "meter '" + std::string(text) +
                                  "' ignored: a meter is N/D, N 1 to 64 notes of 1/D, D 1, 2, 4 ... 64");
      return;
    }
    if (o_.meter_fixed) {
      if (!meter_noted_) {
        d_.note("--meter " + std::to_string(o_.meter_beats) + "/" + std::to_string(o_.meter_unit) +
                " overrides the tab's meter (" + std::to_string(m->beats) + "/" + std::to_string(m->unit) +
                " on line " + std::to_string(number) + ")");
        meter_noted_ = true;
      }
      return;
    }
    meter_ = *m;  // from the next system on
  }

  void swing_line(std::int64_t number, const swing_given& s) {
    if (!s.percent.milli) {
      d_.line_warning(number, "swing '" + std::string(s.percent.text) +
                                  "' ignored: swing is a percentage from 50 (straight) to 75");
      return;
    }
    if (o_.swing_milli) {
      if (!swing_noted_) {
        d_.note("--swing " + scaled_milli(*o_.swing_milli) + " overrides the tab's swing (" +
                scaled_milli(*s.percent.milli) + "% on line " + std::to_string(number) + ")");
        swing_noted_ = true;
      }
      return;
    }
    swing_milli_ = *s.percent.milli;  // from the next system on
    swing_unit_ = s.unit;
  }

  bool finish() {
    bool ok = true;
    if (!tab_lines_.empty()) {
      ok = finish_tab();
      tab_lines_.clear();
      system_repeat_ = 1;
      system_repeat_line_ = 0;
    }
    if (ok && !grid_lines_.empty()) {
      finish_grid();
      grid_lines_.clear();
    }
    column_ = grid_default_column;
    after_staff_ = false;
    blank_since_staff_ = false;
    return ok && !d_.failed();
  }

  // Adds one hit at absolute time t; false once the window is full.
  bool add(exact_ms t, voice v, double ampl) {
    const std::int64_t length = milli_to_samples(o_.length_milli[static_cast<std::size_t>(v)]);
    return hits_.add(t, v, ampl, length, 0);
  }

  // A staff line of the system that a voice plays.
  struct voiced_line {
    std::int64_t number;
    const kept_line* kept;
    staff st;
    voice v;
    bool foot;
    std::int64_t section = 1;  // how often its |: :| bars are played
    std::size_t played = 0;    // bars in one pass, its repeats unrolled
  };

  // The bar of l played p-th in a pass.
  static const bar& played_bar(const voiced_line& l, std::size_t p) {
    const std::size_t from = l.st.repeat_from;
    const std::size_t len = l.st.repeat_to - from;
    if (len == 0 || p < from) {
      return l.st.bars[p];
    }
    const std::size_t in_section = p - from;
    if (in_section < len * static_cast<std::size_t>(l.section)) {
      return l.st.bars[from + in_section % len];
    }
    return l.st.bars[p - len * static_cast<std::size_t>(l.section - 1)];
  }

  // One mark at t on a staff line of voice v: its hits. On a hi-hat line o
  // and O are the open hat; the grid's marks (. #) stand for their levels'
  // amplitudes; a mark in parentheses is a ghost note, one under '>' an
  // accent.
  bool tab_mark(exact_ms t, char c, const voiced_line& l, bool ghost, bool accent, bool& warned) {
    const voice v = l.v;
    const voice hat = v == voice::hhc && !l.foot ? voice::hho : v;
    const auto level = [&](double plain) { return ghost ? ampl_ghost : accent ? ampl_accent : plain; };
    switch (c) {
      case grid_format::rest_mark:
        return true;
      case 'x':
        return add(t, v, level(ampl_normal));
      case 'X':
        return add(t, v, level(ampl_accent));
      case 'o':
        return add(t, hat, level(ampl_normal));
      case 'O':
        return add(t, hat, level(ampl_accent));
      case 'g':
        return add(t, v, ampl_ghost);
      case 'f':
        return add(minus(t, {flam_lead_ms, 1}), v, ampl_ghost) && add(t, v, level(ampl_normal));
      case 'd':
        return add(minus(t, {i128{2} * drag_gap_ms, 1}), v, ampl_ghost) &&
               add(minus(t, {drag_gap_ms, 1}), v, ampl_ghost) && add(t, v, level(ampl_normal));
      default:
        if (const grid_format::level* lv = grid_format::level_of(c)) {
          return add(t, v, ghost ? ampl_ghost : accent ? std::max(lv->ampl, ampl_accent) : lv->ampl);
        }
        if (!warned) {
          d_.line_warning(l.number, std::string("unknown mark '") + c +
                                        "' read as a rest (marks: - x o X O g f d, (x) a ghost note)");
          warned = true;
        }
        return true;
    }
  }

  // How long before its step a mark's first hit sounds, in ms.
  static std::int64_t lead_of(char c) { return c == 'f' ? flam_lead_ms : c == 'd' ? 2 * drag_gap_ms : 0; }

  // The hits a bar of a staff line holds: a flam is two, a drag three.
  static std::int64_t hits_in(std::string_view b) {
    std::int64_t n = 0;
    for_each_step(b, [&n](char c, bool, std::size_t) {
      n += c == 'f' ? 2 : c == 'd' ? 3 : is_hit_mark(c) ? 1 : 0;
    });
    return n;
  }

  // A system of staff lines read whole: its voiced lines, its bars in a pass
  // and its repeat count.
  struct tab_system {
    std::vector<voiced_line> lines;
    std::size_t bars = 0;
    std::int64_t repeat = 1;
    // For each bar of a pass, the steps each line's bar is placed on: its
    // own count, or the system's where it has fewer by mistake.
    std::vector<std::vector<std::size_t>> grid;
  };

  // The system held in tab_lines_, played from origin_: its passes placed,
  // origin_ moved past them. False on an error (reported) or a full window.
  bool finish_tab() {
    std::optional<tab_system> sys = read_system();
    if (!sys) {
      return false;
    }
    const exact_ms bar_ms = bar_length();
    if (!placed_) {
      lead_in(*sys, bar_ms);
      placed_ = true;
    }
    std::int64_t per_pass = 0;
    for (const voiced_line& l : sys->lines) {
      for (std::size_t p = 0; p < l.played; ++p) {
        per_pass += hits_in(played_bar(l, p).text);
      }
    }
    const exact_ms pass_ms = {bar_ms.num * static_cast<i128>(sys->bars), bar_ms.den};
    for (std::int64_t rep = 0; rep < sys->repeat; ++rep) {
      const exact_ms pass_end = plus(origin_, pass_ms);
      if (hits_.relative(pass_end).num <= 0) {
        // The whole pass lies before the window.
        hits_.add_outside(per_pass);
        origin_ = pass_end;
        continue;
      }
      if (hits_.beyond(origin_)) {
        // This pass and the ones after it lie beyond the window: count them.
        const std::int64_t left = sys->repeat - rep;
        hits_.add_outside(per_pass * left);
        origin_ = plus(origin_, {pass_ms.num * left, pass_ms.den});
        break;
      }
      if (!place_pass(*sys, bar_ms)) {
        return false;
      }
      origin_ = pass_end;
    }
    return true;
  }

  // A flam or drag on the tab's very first steps would put its grace notes
  // before the file's start: the whole tab starts that much later.
  void lead_in(const tab_system& sys, exact_ms bar_ms) {
    exact_ms need{0, 1};
    std::int64_t line = 0;
    for (std::size_t li = 0; li < sys.lines.size(); ++li) {
      const voiced_line& l = sys.lines[li];
      if (l.played == 0) {
        continue;
      }
      const std::size_t steps = sys.grid[0][li];
      std::size_t k = 0;
      for_each_step(played_bar(l, 0).text, [&](char c, bool, std::size_t) {
        const exact_ms t = swung(scaled(bar_ms, static_cast<i128>(k), static_cast<i128>(steps)));
        const exact_ms lacking = minus({lead_of(c), 1}, t);
        if (lacking.num > 0 && less(need, lacking)) {
          need = lacking;
          line = l.number;
        }
        ++k;
      });
    }
    if (need.num > 0) {
      origin_ = need;
      d_.line_warning(line,
                      "a flam or drag on the first step: its grace notes are placed at the file's start, "
                      "so the whole tab starts " +
                          ms_text(need) + " ms later");
    }
  }

  // Reads the kept staff lines as one system: its repeat count, its voiced
  // lines and how their bars line up; warns about lines no voice plays and
  // lines that lack steps or bars.
  std::optional<tab_system> read_system() {
    tab_system sys;
    std::int64_t repeat_line = 0;
    if (next_repeat_line_ != 0) {
      sys.repeat = next_repeat_;
      repeat_line = next_repeat_line_;
      next_repeat_ = 1;
      next_repeat_line_ = 0;
    }
    if (system_repeat_line_ != 0) {
      sys.repeat = system_repeat_;
      repeat_line = system_repeat_line_;
    }
    std::size_t any_bars = 0;
    std::size_t pass_steps = 0;
    for (const kept_line& k : tab_lines_) {
      voiced_line l{k.number, &k, staff_of(k.text), voice::bd, false};
      const bool section = l.st.repeat_to > l.st.repeat_from;
      if (l.st.repeat) {
        const std::int64_t r = *l.st.repeat;
        if (r < 1 || r > max_repeat) {
          d_.line_error(k.number, "repeat count out of range (x1 to x" + std::to_string(max_repeat) + ")");
          return std::nullopt;
        }
        if (section) {
          l.section = r;  // "|: ... :| x3": the bars between the signs, three times
        } else if (repeat_line != 0 && r != sys.repeat) {
          d_.line_error(k.number, "repeats its system x" + std::to_string(r) + " but line " +
                                      std::to_string(repeat_line) + " says x" + std::to_string(sys.repeat));
          return std::nullopt;
        } else {
          sys.repeat = r;
          repeat_line = k.number;
        }
      } else if (section) {
        l.section = 2;
      }
      const std::size_t len = l.st.repeat_to - l.st.repeat_from;
      l.played = l.st.bars.size() + len * static_cast<std::size_t>(l.section - 1);
      // Repeat signs unroll into a pass: bounded, so that the grid and the
      // placing of a pass stay bounded too.
      std::size_t steps = 0;
      for (std::size_t p = 0; p < l.st.bars.size(); ++p) {
        const bool in_section = p >= l.st.repeat_from && p < l.st.repeat_to;
        steps += steps_in(l.st.bars[p].text) * (in_section ? static_cast<std::size_t>(l.section) : 1);
      }
      pass_steps += steps;
      if (l.played > max_pass_bars || pass_steps > max_pass_steps) {
        d_.line_error(k.number, "a system of more than " + std::to_string(max_pass_bars) + " bars or " +
                                    std::to_string(max_pass_steps) +
                                    " steps a pass, its repeat signs unrolled");
        return std::nullopt;
      }
      any_bars = std::max(any_bars, l.played);
      const resolved r = resolve(l.st.label);
      if (!r.v) {
        unvoiced_warning(k.number, l.st.label, r.instrument);
        continue;
      }
      l.v = *r.v;
      l.foot = r.foot;
      sys.lines.push_back(std::move(l));
    }
    std::size_t bars = 0;
    for (const voiced_line& l : sys.lines) {
      bars = std::max(bars, l.played);
    }
    sys.bars = sys.lines.empty() ? any_bars : bars;
    line_up(sys);
    return sys;
  }

  // The step grid of each bar of a pass, line by line, with a warning for a
  // line that lacks bars or steps. A bar divides into its own steps when they
  // are a whole number a beat (a line in triplets beside one in
  // sixteenths); a bar with fewer steps than the system's lacks them at its
  // end; one with more divides into its own.
  void line_up(tab_system& sys) {
    // Bounded by the limits of one system: lines times bars.
    sys.grid.assign(sys.bars, std::vector<std::size_t>(sys.lines.size(), 0));
    for (std::size_t p = 0; p < sys.bars; ++p) {
      // The system's step count in this bar: the first line's whose steps
      // fit the beat, else the first line's.
      std::optional<std::size_t> ref;
      std::size_t ref_line = 0;
      for (std::size_t li = 0; li < sys.lines.size(); ++li) {
        const voiced_line& l = sys.lines[li];
        if (p >= l.played) {
          continue;
        }
        const std::size_t n = steps_in(played_bar(l, p).text);
        if (!ref || (n % static_cast<std::size_t>(meter_.beats) == 0 &&
                     *ref % static_cast<std::size_t>(meter_.beats) != 0)) {
          ref = n;
          ref_line = li;
        }
      }
      for (std::size_t li = 0; li < sys.lines.size(); ++li) {
        const voiced_line& l = sys.lines[li];
        if (p >= l.played) {
          continue;
        }
        const std::size_t n = steps_in(played_bar(l, p).text);
        sys.grid[p][li] = n;
        if (n == *ref || n % static_cast<std::size_t>(meter_.beats) == 0) {
          continue;
        }
        const std::size_t diff = n < *ref ? *ref - n : n - *ref;
        const std::string steps = std::to_string(diff) + (diff == 1 ? " step" : " steps");
        std::string m = "bar " + std::to_string(p + 1);
        m += " has " + std::to_string(n);
        m += " steps where line " + std::to_string(sys.lines[ref_line].number);
        m += " has " + std::to_string(*ref);
        if (n < *ref) {
          sys.grid[p][li] = *ref;
          m += ": it lacks " + steps;
          m += ", read as rests at the bar's end";
        } else {
          m += ": " + steps;
          m += " more; the bar is divided into its own " + std::to_string(n);
          m += " steps";
        }
        d_.line_warning(l.number, m);
      }
    }
    for (const voiced_line& l : sys.lines) {
      if (l.played < sys.bars) {
        const std::size_t lack = sys.bars - l.played;
        d_.line_warning(l.number, "has " + std::to_string(l.played) + (l.played == 1 ? " bar" : " bars") +
                                      " where its system has " + std::to_string(sys.bars) + ": it lacks " +
                                      std::to_string(lack) + (lack == 1 ? " bar" : " bars") +
                                      ", read as rests");
      }
    }
  }

  // A bar lasts meter_beats notes of 1/meter_unit: 4 * meter_beats /
  // meter_unit quarters of 60000 / bpm ms each.
  exact_ms bar_length() const {
    return reduced(
        {static_cast<i128>(240'000) * 1000 * meter_.beats, static_cast<i128>(meter_.unit) * bpm_milli_});
  }

  // A time from its bar's start, swung: of each pair of swing notes (two
  // sixteenths, or two eighths), the first takes swing_milli_ / 100000 of
  // the pair and the second the rest; times between are moved in
  // proportion, so straight steps of any grid keep their order.
  exact_ms swung(exact_ms u) const {
    if (swing_milli_ == min_swing_milli) {
      return u;
    }
    // A pair lasts 8 / swing_unit quarters: 240000 / (swing_unit / 2 * bpm) ms.
    const exact_ms pair =
        reduced({static_cast<i128>(240'000) * 1000 * 2, static_cast<i128>(swing_unit_) * bpm_milli_});
    const i128 k = floor_div(u.num * pair.den, u.den * pair.num);
    const exact_ms start = scaled(pair, k, 1);
    const exact_ms r = minus(u, start);
    const exact_ms half = scaled(pair, 1, 2);
    constexpr i128 full = 100'000;  // a pair in thousandths of a percent
    if (less(r, half)) {
      return plus(start, scaled(r, static_cast<i128>(swing_milli_) * 2, full));
    }
    const exact_ms first = scaled(pair, swing_milli_, full);
    return plus(plus(start, first), scaled(minus(r, half), (full - swing_milli_) * 2, full));
  }

  // One pass of the system from origin_: every mark of every voiced line,
  // each bar's steps spread evenly over it. False once the window is full.
  bool place_pass(const tab_system& sys, exact_ms bar_ms) {
    for (std::size_t li = 0; li < sys.lines.size(); ++li) {
      const voiced_line& l = sys.lines[li];
      const std::string& accent = l.kept->accent;
      bool warned = false;
      for (std::size_t p = 0; p < l.played; ++p) {
        const bar& b = played_bar(l, p);
        const auto steps = static_cast<i128>(sys.grid[p][li]);
        const exact_ms bar_start = plus(origin_, scaled(bar_ms, static_cast<i128>(p), 1));
        i128 k = 0;
        bool ok = true;
        for_each_step(b.text, [&](char c, bool ghost, std::size_t col) {
          if (ok) {
            const std::size_t at = b.at + col;
            const bool acc = at < accent.size() && accent[at] == '>';
            const exact_ms t = plus(bar_start, swung(scaled(bar_ms, k, steps)));
            ok = tab_mark(t, c, l, ghost, acc, warned);
          }
          ++k;
        });
        if (!ok) {
          return false;
        }
      }
    }
    return true;
  }

  void finish_grid() {
    seen_grid_ = true;
    placed_ = true;
    std::size_t columns = 0;
    for (const kept_line& k : grid_lines_) {
      const grid_row r = *parse_grid_row(k.text);
      columns = std::max(columns, r.marks.size());
      for (std::size_t c = 0; c < r.marks.size(); ++c) {
        const exact_ms t = plus(origin_, {column_.num * static_cast<i128>(c), column_.den});
        if (hits_.beyond(t)) {
          // The rest of the row lies beyond the window too.
          hits_.add_outside(static_cast<std::int64_t>(
              std::count_if(r.marks.begin() + static_cast<std::ptrdiff_t>(c), r.marks.end(),
                            [](char m) { return m != grid_format::rest_mark; })));
          break;
        }
        const grid_format::level* l = grid_format::level_of(r.marks[c]);
        if (l != nullptr && !add(t, r.v, l->ampl)) {
          return;
        }
      }
    }
    origin_ = plus(origin_, {column_.num * static_cast<i128>(columns), column_.den});
  }

  // One warning per label no voice plays.
  void unvoiced_warning(std::int64_t line, std::string_view label, std::string_view name) {
    constexpr std::size_t max_warned = 256;
    const std::string key = normalized(label);
    if (std::find(warned_.begin(), warned_.end(), key) != warned_.end() || warned_.size() >= max_warned) {
      return;
    }
    warned_.push_back(key);
    const std::string what = name.empty() ? "label '" + std::string(label) + "'"
                                          : std::string(name) + " line '" + std::string(label) + "'";
    // A label with a space is quoted, as a shell needs it.
    const bool quote = label.find(' ') != std::string_view::npos;
    const std::string map =
        std::string(quote ? "'" : "") + std::string(label) + "=VOICE" + (quote ? "'" : "");
    d_.line_warning(line,
                    what + " has no voice: skipped; map it with --map " + map + " (" + voice_choices() + ")");
  }

  const options& o_;
  diagnostics& d_;
  hit_list& hits_;
  std::vector<legend> legends_;
  std::int64_t bpm_milli_ = 120'000;
  meter meter_;
  std::int64_t swing_milli_ = min_swing_milli;
  int swing_unit_ = 16;
  bool bpm_noted_ = false;
  bool meter_noted_ = false;
  bool swing_noted_ = false;
  bool seen_staff_ = false;
  bool seen_grid_ = false;
  bool placed_ = false;  // a system has been placed: no lead-in any more
  bool empty_ = true;
  bool after_staff_ = false;        // the last line was a staff line
  bool blank_since_staff_ = false;  // a blank line since the system's last staff line
  std::string accent_;              // an accent line waiting for its staff line
  std::int64_t system_repeat_ = 1;  // a repeat line right under the system
  std::int64_t system_repeat_line_ = 0;
  std::int64_t next_repeat_ = 1;  // a repeat line above the next system
  std::int64_t next_repeat_line_ = 0;
  std::vector<std::string> warned_;
  exact_ms origin_{0, 1};  // start of the next system, absolute
  exact_ms column_ = grid_default_column;
  std::vector<kept_line> tab_lines_;
  std::vector<kept_line> grid_lines_;
};

// Splits the input into lines: a line ends at LF, CR LF or a CR alone; a
// line longer than max_line_bytes is cut (too_long) and its rest skipped.
// Calls f(number, text, too_long) until it returns false. Returns false if
// the input could not be read (reported). binary is set when a NUL is seen.
template <class F>
bool for_each_line(const byte_source& src, diagnostics& d, bool& binary, F f) {
  cursor in(src, 0, src.size());
  std::string line;
  bool too_long = false;
  bool after_cr = false;  // the last byte ended a line with a CR: an LF next is its pair
  std::int64_t number = 1;
  bool go = true;
  for (std::span<const std::uint8_t> block = in.take_block(); go && !block.empty(); block = in.take_block()) {
    const char* p = reinterpret_cast<const char*>(block.data());
    const char* const e = p + block.size();
    if (after_cr && p < e && *p == '\n') {
      ++p;
    }
    after_cr = false;
    while (go && p < e) {
      const char* stop = p;
      while (stop < e && *stop != '\n' && *stop != '\r') {
        binary = binary || *stop == '\0';
        ++stop;
      }
      const std::size_t room = max_line_bytes - line.size();
      const auto n = static_cast<std::size_t>(stop - p);
      line.append(p, std::min(n, room));
      too_long = too_long || n > room;
      p = stop;
      if (p < e) {
        go = f(number++, std::string_view(line), too_long);
        line.clear();
        too_long = false;
        const bool cr = *p == '\r';
        ++p;
        if (cr && p < e && *p == '\n') {
          ++p;
        } else if (cr && p == e) {
          after_cr = true;
        }
      }
    }
  }
  if (in.failed()) {
    d.read_failed(in.error_number());
    return false;
  }
  if (go && (!line.empty() || too_long)) {
    go = f(number, std::string_view(line), too_long);
  }
  return go;
}

}  // namespace

std::int64_t read_tab(const byte_source& src, const options& o, diagnostics& d, hit_list& hits) {
  // First the legends, wherever they stand: "B - Bass Drum" names what the
  // label B plays for every line of the tab.
  std::vector<legend> legends;
  bool binary = false;
  const bool read = for_each_line(src, d, binary, [&](std::int64_t, std::string_view text, bool) {
    const auto g = parse_legend_line(text);
    if (g && legends.size() < max_legends) {
      if (const std::optional<resolved> r = legend_name(g->second)) {
        legends.push_back({normalized(g->first), *r});
      }
    }
    return true;
  });
  if (!read) {
    return 0;
  }
  tab_reader r(o, d, hits, std::move(legends));
  if (src.size() > 0) {
    r.saw_bytes();
  }
  if (!for_each_line(src, d, binary, [&](std::int64_t number, std::string_view text, bool too_long) {
        return r.line(number, text, too_long);
      })) {
    return 0;
  }
  const std::optional<exact_ms> end = r.end(binary);
  if (!end) {
    return 0;
  }
  const exact_ms rel = hits.relative(*end);
  if (rel.num <= 0) {
    return 0;
  }
  return std::min(sample_floor(rel), window_samples);
}

}  // namespace score
