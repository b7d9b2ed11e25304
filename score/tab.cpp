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

std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return r;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (is_blank(s.front()) || s.front() == '\r')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (is_blank(s.back()) || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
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

// Instruments of a drum tab that no voice plays, by label.
struct instrument {
  std::string_view label;
  std::string_view name;
};
constexpr std::array<instrument, 17> unvoiced = {{
    {"c", "crash cymbal"},
    {"cc", "crash cymbal"},
    {"cr", "crash cymbal"},
    {"r", "ride cymbal"},
    {"rd", "ride cymbal"},
    {"t1", "high tom"},
    {"t2", "middle tom"},
    {"t3", "floor tom"},
    {"ft", "floor tom"},
    {"ht", "high tom"},
    {"mt", "middle tom"},
    {"lt", "low tom"},
    {"t", "tom"},
    {"crash", "crash cymbal"},
    {"ride", "ride cymbal"},
    {"tom", "tom"},
    {"floor tom", "floor tom"},
}};

struct voiced_label {
  std::string_view label;
  voice v;
};
constexpr std::array<voiced_label, 17> voiced = {{
    {"bd", voice::bd},
    {"b", voice::bd},
    {"k", voice::bd},
    {"kd", voice::bd},
    {"kick", voice::bd},
    {"sd", voice::sd},
    {"s", voice::sd},
    {"sn", voice::sd},
    {"snare", voice::sd},
    {"hh", voice::hhc},
    {"h", voice::hhc},
    {"hc", voice::hhc},
    {"hi-hat", voice::hhc},
    {"hihat", voice::hhc},
    {"hi hat", voice::hhc},
    {"oh", voice::hho},
    {"ho", voice::hho},
}};

std::optional<voice> label_voice(std::string_view label, const options& o) {
  const std::string l = lower(label);
  for (const auto& [key, v] : o.label_map) {
    if (key == l) {
      return v;
    }
  }
  for (const voiced_label& x : voiced) {
    if (x.label == l) {
      return x.v;
    }
  }
  return std::nullopt;
}

// One staff line: "LABEL[:]|bar|bar|...|[ x2]".
struct staff {
  std::string_view label;
  std::vector<std::string_view> bars;
  std::int64_t repeat = 1;
  bool bad_repeat = false;
};

// With want_bars false, stops at the first bar: whether line is a staff
// line, and its label.
std::optional<staff> parse_staff(std::string_view line, bool want_bars = true) {
  std::size_t i = 0;
  while (i < line.size() && is_blank(line[i])) {
    ++i;
  }
  const std::size_t label_begin = i;
  if (i >= line.size() || !is_alpha(line[i])) {
    return std::nullopt;
  }
  // Letters and digits; words may be joined by one hyphen, underscore or
  // space ("Hi-Hat", "Floor Tom"), so that such a line is read, or at least
  // warned about, rather than taken for a title.
  const auto is_word = [](char c) { return is_alpha(c) || script::is_digit(c); };
  while (i < line.size()) {
    if (is_word(line[i])) {
      ++i;
    } else if ((line[i] == '-' || line[i] == '_' || line[i] == ' ') && i + 1 < line.size() &&
               is_word(line[i + 1])) {
      i += 2;
    } else {
      break;
    }
  }
  constexpr std::size_t max_label = 12;
  if (i - label_begin > max_label) {
    return std::nullopt;
  }
  staff s;
  s.label = line.substr(label_begin, i - label_begin);
  while (i < line.size() && is_blank(line[i])) {
    ++i;
  }
  if (i < line.size() && line[i] == ':') {
    ++i;
  }
  while (i < line.size() && is_blank(line[i])) {
    ++i;
  }
  if (i >= line.size() || line[i] != '|') {
    return std::nullopt;
  }
  std::size_t last_bar = i;
  for (std::size_t j = line.find('|', i + 1); j != std::string_view::npos; j = line.find('|', j + 1)) {
    if (j > last_bar + 1) {
      if (!want_bars) {
        // A staff line: the caller only asked whether it is one.
        return s;
      }
      s.bars.push_back(line.substr(last_bar + 1, j - last_bar - 1));
    }
    last_bar = j;
  }
  if (s.bars.empty()) {
    return std::nullopt;
  }
  // After the last bar line: nothing, a repeat ("x2", "X3", "x 4") or text.
  const std::string_view tail = trim(line.substr(last_bar + 1));
  if (tail.size() >= 2 && (tail[0] == 'x' || tail[0] == 'X')) {
    const std::string_view n = trim(tail.substr(1));
    if (!n.empty() && std::all_of(n.begin(), n.end(), script::is_digit)) {
      if (n.size() > 4 || std::stoll(std::string(n)) < 1) {
        s.bad_repeat = true;
      } else {
        s.repeat = std::stoll(std::string(n));
      }
    }
  }
  return s;
}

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
  const script::voice* v = script::find_voice(line.substr(0, space));
  if (v == nullptr) {
    return std::nullopt;
  }
  grid_row r;
  r.v = v->kind;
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

// "Tempo: 96", "bpm = 96": the tempo in thousandths of a bpm.
std::optional<std::int64_t> parse_tempo_line(std::string_view line) {
  line = trim(line);
  const std::string head = lower(line.substr(0, 5));
  std::size_t i = 0;
  if (head.starts_with("tempo")) {
    i = 5;
  } else if (head.starts_with("bpm")) {
    i = 3;
  } else {
    return std::nullopt;
  }
  while (i < line.size() && is_blank(line[i])) {
    ++i;
  }
  if (i < line.size() && (line[i] == ':' || line[i] == '=')) {
    ++i;
  }
  while (i < line.size() && is_blank(line[i])) {
    ++i;
  }
  return parse_milli(line.substr(i));
}

class tab_reader {
 public:
  tab_reader(const options& o, diagnostics& d, hit_list& hits) : o_(o), d_(d), hits_(hits) {
    if (o.bpm_milli) {
      bpm_milli_ = *o.bpm_milli;
      bpm_fixed_ = true;
    }
  }

  // One line of the input (without its newline); false stops the reading.
  bool line(std::int64_t number, std::string_view text, bool too_long) {
    const std::optional<staff> st = parse_staff(text, false);
    const std::optional<grid_row> gr = st ? std::nullopt : parse_grid_row(text);
    // A line cut at the limit may have lost its closing bar line.
    if (too_long && (st || gr || parse_staff(std::string(text) + "|", false))) {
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
      seen_staff_ = true;
      return keep(number, text, tab_lines_);
    }
    if (!grid_lines_.empty()) {
      const std::optional<exact_ms> step = parse_legend(text);
      if (step) {
        column_ = *step;
      }
      return finish();
    }
    if (!tab_lines_.empty() && !finish()) {
      return false;
    }
    tempo_line(number, text);
    return true;
  }

  // The end of input. Returns the end of the pattern, absolute.
  std::optional<exact_ms> end() {
    if (!finish()) {
      return std::nullopt;
    }
    if (!seen_staff_ && !seen_grid_) {
      d_.error("no drum staff lines (such as \"HH|x-x-x-x-|\") and no grid rows found");
      return std::nullopt;
    }
    return origin_;
  }

 private:
  struct kept_line {
    std::int64_t number;
    std::string text;
  };

  bool keep(std::int64_t number, std::string_view text, std::vector<kept_line>& lines) {
    if (lines.size() >= max_system_lines) {
      d_.line_error(number, "a system of more than " + std::to_string(max_system_lines) + " staff lines");
      return false;
    }
    lines.push_back({number, std::string(text)});
    return true;
  }

  void tempo_line(std::int64_t number, std::string_view text) {
    const std::optional<std::int64_t> t = parse_tempo_line(text);
    if (!t || bpm_fixed_) {
      return;
    }
    if (seen_staff_) {
      d_.line_warning(number,
                      "a tempo line after the first staff line is ignored: the whole tab plays at one tempo");
      return;
    }
    if (*t < min_bpm_milli || *t > max_bpm_milli) {
      d_.line_warning(number, "tempo out of range (1 to 10000 bpm): ignored");
      return;
    }
    bpm_milli_ = *t;
  }

  bool finish() {
    bool ok = true;
    if (!tab_lines_.empty()) {
      ok = finish_tab();
      tab_lines_.clear();
    }
    if (ok && !grid_lines_.empty()) {
      finish_grid();
      grid_lines_.clear();
    }
    column_ = grid_default_column;
    return ok && !d_.failed();
  }

  // Adds one hit at absolute time t; false once the window is full.
  bool add(exact_ms t, voice v, double ampl) {
    const std::int64_t length = milli_to_samples(o_.length_milli[static_cast<std::size_t>(v)]);
    return hits_.add(t, v, ampl, length, 0);
  }

  // One mark at t on a staff line of voice v. On the hi-hat line o and O are
  // the open hat. The grid's marks (. #) stand for their levels' amplitudes.
  bool tab_mark(exact_ms t, char c, voice v, std::int64_t line, bool& warned) {
    const voice hat = v == voice::hhc ? voice::hho : v;
    switch (c) {
      case grid_format::rest_mark:
        return true;
      case 'x':
        return add(t, v, ampl_normal);
      case 'X':
        return add(t, v, ampl_accent);
      case 'o':
        return add(t, hat, ampl_normal);
      case 'O':
        return add(t, hat, ampl_accent);
      case 'g':
        return add(t, v, ampl_ghost);
      case 'f': {
        const exact_ms grace = plus(t, {-flam_lead_ms, 1});
        return add(grace, v, ampl_ghost) && add(t, v, ampl_normal);
      }
      default:
        if (const grid_format::level* l = grid_format::level_of(c)) {
          return add(t, v, l->ampl);
        }
        if (!warned) {
          d_.line_warning(line,
                          std::string("unknown mark '") + c + "' read as a rest (marks: - x o X O g f)");
          warned = true;
        }
        return true;
    }
  }

  // One mark at t on a grid row of voice v: its level's amplitude.
  bool grid_mark(exact_ms t, char c, voice v) {
    const grid_format::level* l = grid_format::level_of(c);
    return l == nullptr || add(t, v, l->ampl);
  }

  // The hits a bar of a staff line holds: a flam is two.
  static std::int64_t hits_in(std::string_view bar) {
    std::int64_t n = 0;
    for (const char c : bar) {
      n += c == 'f' ? 2 : (c == 'x' || c == 'X' || c == 'g' || grid_format::level_of(c) != nullptr) ? 1 : 0;
    }
    return n;
  }

  // A staff line of the system that a voice plays.
  struct voiced_line {
    std::int64_t number;
    staff st;
    voice v;
  };

  // A system of staff lines read whole: its voiced lines, its bars (those
  // of every voiced line, else of its longest line) and its repeat count.
  struct tab_system {
    std::vector<voiced_line> lines;
    std::size_t bars = 0;
    std::int64_t repeat = 1;
  };

  // The system held in tab_lines_, played from origin_: its passes placed,
  // origin_ moved past them. False on an error (reported) or a full window.
  bool finish_tab() {
    const std::optional<tab_system> sys = read_system();
    if (!sys) {
      return false;
    }
    const exact_ms bar_ms = bar_length();
    const std::int64_t per_pass = hits_per_pass(sys->lines);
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
      if (!place_pass(sys->lines, bar_ms)) {
        return false;
      }
      origin_ = pass_end;
    }
    return true;
  }

  // Reads the kept staff lines as one system: checks that its repeat counts
  // agree and that its voiced lines have as many bars, and warns about the
  // lines no voice plays.
  std::optional<tab_system> read_system() {
    tab_system sys;
    std::optional<std::size_t> bar_count;
    std::int64_t repeat_line = 0;
    std::size_t any_bars = 0;
    for (const kept_line& k : tab_lines_) {
      const staff st = *parse_staff(k.text);
      any_bars = std::max(any_bars, st.bars.size());
      if (!repeat_agrees(k.number, st, sys.repeat, repeat_line)) {
        return std::nullopt;
      }
      const std::optional<voice> v = label_voice(st.label, o_);
      if (!v) {
        unvoiced_warning(k.number, st.label);
        continue;
      }
      if (bar_count && *bar_count != st.bars.size()) {
        d_.line_error(k.number, "has " + std::to_string(st.bars.size()) + " bars but line " +
                                    std::to_string(sys.lines.front().number) + " of its system has " +
                                    std::to_string(*bar_count));
        return std::nullopt;
      }
      bar_count = st.bars.size();
      sys.lines.push_back({k.number, st, *v});
    }
    sys.bars = bar_count.value_or(any_bars);
    return sys;
  }

  // Whether the repeat of staff line `number` is one the system can take;
  // the first line that repeats sets repeat and repeat_line.
  bool repeat_agrees(std::int64_t number, const staff& st, std::int64_t& repeat, std::int64_t& repeat_line) {
    if (st.bad_repeat) {
      d_.line_error(number, "repeat count out of range (x1 to x" + std::to_string(max_repeat) + ")");
      return false;
    }
    if (st.repeat == 1) {
      return true;
    }
    if (repeat_line != 0 && st.repeat != repeat) {
      d_.line_error(number, "repeats its system x" + std::to_string(st.repeat) + " but line " +
                                std::to_string(repeat_line) + " says x" + std::to_string(repeat));
      return false;
    }
    repeat = st.repeat;
    repeat_line = number;
    return true;
  }

  // A bar lasts meter_beats notes of 1/meter_unit: 4 * meter_beats /
  // meter_unit quarters of 60000 / bpm ms each.
  exact_ms bar_length() const {
    return reduced(
        {static_cast<i128>(240'000) * 1000 * o_.meter_beats, static_cast<i128>(o_.meter_unit) * bpm_milli_});
  }

  static std::int64_t hits_per_pass(const std::vector<voiced_line>& lines) {
    std::int64_t n = 0;
    for (const voiced_line& l : lines) {
      for (const std::string_view b : l.st.bars) {
        n += hits_in(b);
      }
    }
    return n;
  }

  // One pass of the system from origin_: every mark of every voiced line,
  // each bar's steps spread evenly over it. False once the window is full.
  bool place_pass(const std::vector<voiced_line>& lines, exact_ms bar_ms) {
    for (const voiced_line& l : lines) {
      bool warned = false;
      for (std::size_t b = 0; b < l.st.bars.size(); ++b) {
        const std::string_view bar = l.st.bars[b];
        const auto steps = static_cast<i128>(bar.size());
        for (std::size_t k = 0; k < bar.size(); ++k) {
          // origin + (b + k / steps) bars
          const exact_ms t =
              plus(origin_,
                   {bar_ms.num * (static_cast<i128>(b) * steps + static_cast<i128>(k)), bar_ms.den * steps});
          if (!tab_mark(t, bar[k], l.v, l.number, warned)) {
            return false;
          }
        }
      }
    }
    return true;
  }

  void finish_grid() {
    seen_grid_ = true;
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
        if (!grid_mark(t, r.marks[c], r.v)) {
          return;
        }
      }
    }
    origin_ = plus(origin_, {column_.num * static_cast<i128>(columns), column_.den});
  }

  void unvoiced_warning(std::int64_t line, std::string_view label) {
    const std::string l = lower(label);
    std::string what = "label '" + std::string(label) + "'";
    for (const instrument& x : unvoiced) {
      if (x.label == l) {
        what = std::string(x.name) + " line '" + std::string(label) + "'";
      }
    }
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
  std::int64_t bpm_milli_ = 120'000;
  bool bpm_fixed_ = false;
  bool seen_staff_ = false;
  bool seen_grid_ = false;
  exact_ms origin_{0, 1};  // start of the next system, absolute
  exact_ms column_ = grid_default_column;
  std::vector<kept_line> tab_lines_;
  std::vector<kept_line> grid_lines_;
};

}  // namespace

std::int64_t read_tab(const byte_source& src, const options& o, diagnostics& d, hit_list& hits) {
  tab_reader r(o, d, hits);
  cursor in(src, 0, src.size());
  std::string line;
  bool too_long = false;
  std::int64_t number = 1;
  bool go = true;
  for (std::span<const std::uint8_t> block = in.take_block(); go && !block.empty(); block = in.take_block()) {
    const char* p = reinterpret_cast<const char*>(block.data());
    const char* const e = p + block.size();
    while (go && p < e) {
      const auto* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(e - p)));
      const char* stop = nl == nullptr ? e : nl;
      const std::size_t room = max_line_bytes - line.size();
      const auto n = static_cast<std::size_t>(stop - p);
      line.append(p, std::min(n, room));
      too_long = too_long || n > room;
      p = stop;
      if (nl != nullptr) {
        go = r.line(number++, line, too_long);
        line.clear();
        too_long = false;
        ++p;
      }
    }
  }
  if (in.failed()) {
    d.read_failed(in.error_number());
    return 0;
  }
  if (go && (!line.empty() || too_long)) {
    go = r.line(number, line, too_long);
  }
  if (!go) {
    return 0;
  }
  const std::optional<exact_ms> end = r.end();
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
