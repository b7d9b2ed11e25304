#include "score/tab_place.h"

#include <algorithm>
#include <optional>
#include <string>

#include "check/grid_format.h"
#include "score/tab.h"
#include "score/tab_exact.h"
#include "score/tab_grid.h"
#include "score/tab_staff.h"

namespace score::tab {

namespace {

// How long before its step a mark's first hit sounds, in ms.
std::int64_t lead_of(char c) { return c == 'f' ? flam_lead_ms : c == 'd' ? 2 * drag_gap_ms : 0; }

}  // namespace

// A bar lasts m.beats notes of 1/m.unit: 4 * m.beats / m.unit quarters of
// 60000 / bpm ms each.
exact_ms bar_length(const timing& t, const meter& m) {
  return reduced({static_cast<i128>(240'000) * 1000 * m.beats, static_cast<i128>(m.unit) * t.bpm_milli});
}

// The mark c of line l stands for: the one the tab's legend names, a rest
// for a dot on a line that rests with dots.
char hit_placer::meaning(char c, const voiced_line& l) const {
  const char m = labels_.mark_of(c);
  return m == '.' && l.dot_rest ? check::grid_format::rest_mark : m;
}

// The hits a bar of a staff line holds: a flam is two, a drag three.
std::int64_t hit_placer::hits_in(std::string_view bar, const voiced_line& l, bool grouped) const {
  std::int64_t n = 0;
  for_each_step(
      bar,
      [&](char mark, bool, std::size_t) {
        const char c = meaning(mark, l);
        n += c == 'f' ? 2 : c == 'd' ? 3 : is_hit_mark(c) ? 1 : 0;
      },
      grouped);
  return n;
}

exact_ms swung(const timing& t, exact_ms u) {
  if (t.swing_milli == min_swing_milli) {
    return u;
  }
  // A pair lasts 8 / swing_unit quarters: 240000 / (swing_unit / 2 * bpm) ms.
  const exact_ms pair =
      reduced({static_cast<i128>(240'000) * 1000 * 2, static_cast<i128>(t.swing_unit) * t.bpm_milli});
  const i128 k = floor_div(u.num * pair.den, u.den * pair.num);
  const exact_ms start = scaled(pair, k, 1);
  const exact_ms r = minus(u, start);
  const exact_ms half = scaled(pair, 1, 2);
  constexpr i128 full = 100'000;  // a pair in thousandths of a percent
  if (less(r, half)) {
    return plus(start, scaled(r, static_cast<i128>(t.swing_milli) * 2, full));
  }
  const exact_ms first = scaled(pair, t.swing_milli, full);
  return plus(plus(start, first), scaled(minus(r, half), (full - t.swing_milli) * 2, full));
}

// Adds one hit at absolute time t; false once the window is full.
bool hit_placer::add(exact_ms t, voice v, double ampl) {
  const std::int64_t length = milli_to_samples(o_.length_milli[static_cast<std::size_t>(v)]);
  return hits_.add(t, v, ampl, length, 0);
}

// One mark at t on a staff line of voice v: its hits. On a hi-hat line o
// and O are the open hat; the grid's marks (. #) stand for their levels'
// amplitudes; a mark in parentheses is a ghost note, one under '>' an
// accent.
bool hit_placer::tab_mark(exact_ms t, char mark, const voiced_line& l, bool ghost, bool accent,
                          bool& warned) {
  const char c = meaning(mark, l);
  const voice v = l.v;
  const voice hat = v == voice::hhc && !l.foot ? voice::hho : v;
  const auto level = [&](double plain) { return ghost ? ampl_ghost : accent ? ampl_accent : plain; };
  switch (c) {
    case check::grid_format::rest_mark:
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
      if (is_velocity(c)) {
        // 1 to 9: a tenth of full amplitude each, 9 the loudest.
        constexpr double per_digit = 0.1;
        const double a = per_digit * (c - '0');
        return add(t, v, ghost ? ampl_ghost : accent ? std::max(a, ampl_accent) : a);
      }
      if (const check::grid_format::level* lv = check::grid_format::level_of(c)) {
        return add(t, v, ghost ? ampl_ghost : accent ? std::max(lv->ampl, ampl_accent) : lv->ampl);
      }
      if (!warned) {
        d_.line_warning(l.number, std::string("unknown mark '") + mark +
                                      "' read as a rest (marks: - x o X O g f d 1-9, (x) a ghost note)");
        warned = true;
      }
      return true;
  }
}

bool hit_placer::place_system(const tab_system& sys, const timing& t) {
  pass_bars bars;
  for (std::size_t p = 0; p < sys.bars; ++p) {
    bars.start.push_back(bars.total);
    bars.length.push_back(bar_length(t, sys.metre[p]));
    bars.total = plus(bars.total, bars.length.back());
  }
  if (!placed_) {
    lead_in(sys, bars, t);
    placed_ = true;
  }
  std::int64_t per_pass = 0;
  for (std::size_t li = 0; li < sys.lines.size(); ++li) {
    const voiced_line& l = sys.lines[li];
    for (std::size_t p = 0; p < l.played; ++p) {
      per_pass += hits_in(played_bar(l, p).text, l, sys.grouped[p][li] != 0);
    }
  }
  const exact_ms pass_ms = bars.total;
  for (std::int64_t rep = 0; rep < sys.repeat; ++rep) {
    const exact_ms pass_end = plus(origin_, pass_ms);
    if (hits_.relative(pass_end).num <= 0) {
      // The whole pass lies before the window.
      hits_.add_outside(per_pass);
      origin_ = pass_end;
      continue;
    }
    if (hits_.beyond(origin_)) {
      // This pass and the ones after it lie beyond the window: count them.
      const std::int64_t left = sys.repeat - rep;
      hits_.add_outside(per_pass * left);
      origin_ = plus(origin_, {pass_ms.num * left, pass_ms.den});
      break;
    }
    if (!place_pass(sys, bars, t)) {
      return false;
    }
    origin_ = pass_end;
  }
  return true;
}

// A flam or drag on the tab's very first steps would put its grace notes
// before the file's start: the whole tab starts that much later.
void hit_placer::lead_in(const tab_system& sys, const pass_bars& bars, const timing& t) {
  exact_ms need{0, 1};
  std::int64_t line = 0;
  for (std::size_t li = 0; li < sys.lines.size(); ++li) {
    const voiced_line& l = sys.lines[li];
    if (l.played == 0) {
      continue;
    }
    const std::size_t steps = sys.grid[0][li];
    std::size_t k = 0;
    for_each_step(
        played_bar(l, 0).text,
        [&](char mark, bool, std::size_t) {
          const char c = meaning(mark, l);
          const exact_ms at =
              swung(t, scaled(bars.length[0], static_cast<i128>(k), static_cast<i128>(steps)));
          const exact_ms lacking = minus({lead_of(c), 1}, at);
          if (lacking.num > 0 && less(need, lacking)) {
            need = lacking;
            line = l.number;
          }
          ++k;
        },
        sys.grouped[0][li] != 0);
  }
  if (need.num > 0) {
    origin_ = need;
    d_.line_warning(line,
                    "a flam or drag on the first step: its grace notes are placed at the file's start, "
                    "so the whole tab starts " +
                        ms_text(need) + " ms later");
  }
}

// One pass of the system from origin_: every mark of every voiced line,
// each bar's steps spread evenly over it. False once the window is full.
bool hit_placer::place_pass(const tab_system& sys, const pass_bars& bars, const timing& t) {
  for (std::size_t li = 0; li < sys.lines.size(); ++li) {
    const voiced_line& l = sys.lines[li];
    const std::string& accent = l.kept->accent;
    bool warned = false;
    for (std::size_t p = 0; p < l.played; ++p) {
      const bar& b = played_bar(l, p);
      const auto steps = static_cast<i128>(sys.grid[p][li]);
      const exact_ms bar_start = plus(origin_, bars.start[p]);
      const exact_ms bar_ms = bars.length[p];
      i128 k = 0;
      bool ok = true;
      for_each_step(
          b.text,
          [&](char c, bool ghost, std::size_t col) {
            if (ok) {
              const std::size_t at = b.at + col;
              const bool acc = at < accent.size() && accent[at] == '>';
              const exact_ms at_ms = plus(bar_start, swung(t, scaled(bar_ms, k, steps)));
              ok = tab_mark(at_ms, c, l, ghost, acc, warned);
            }
            ++k;
          },
          sys.grouped[p][li] != 0);
      if (!ok) {
        return false;
      }
    }
  }
  return true;
}

void hit_placer::place_grid(const std::vector<kept_line>& rows, exact_ms column) {
  placed_ = true;
  std::size_t columns = 0;
  for (const kept_line& k : rows) {
    const grid_row r = *parse_grid_row(k.text);
    columns = std::max(columns, r.marks.size());
    for (std::size_t c = 0; c < r.marks.size(); ++c) {
      const exact_ms t = plus(origin_, {column.num * static_cast<i128>(c), column.den});
      if (hits_.beyond(t)) {
        // The rest of the row lies beyond the window too.
        hits_.add_outside(static_cast<std::int64_t>(
            std::count_if(r.marks.begin() + static_cast<std::ptrdiff_t>(c), r.marks.end(),
                          [](char m) { return m != check::grid_format::rest_mark; })));
        break;
      }
      const check::grid_format::level* l = check::grid_format::level_of(r.marks[c]);
      if (l != nullptr && !add(t, r.v, l->ampl)) {
        return;
      }
    }
  }
  origin_ = plus(origin_, {column.num * static_cast<i128>(columns), column.den});
}

}  // namespace score::tab
