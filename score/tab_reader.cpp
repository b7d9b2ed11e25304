#include "score/tab_reader.h"

#include <algorithm>
#include <utility>

#include "check/grid_format.h"
#include "score/tab.h"
#include "score/tab_text.h"

namespace score::tab {

tab_reader::tab_reader(const options& o, diagnostics& d, hit_list& hits, legend_set legends)
    : o_(o), d_(d), labels_(o, std::move(legends)), placer_(o, d, hits, labels_) {
  if (o.bpm_milli) {
    timing_.bpm_milli = *o.bpm_milli;
  }
  timing_.bar = {o.meter_beats, o.meter_unit};
  timing_.swing_milli = o.swing_milli.value_or(min_swing_milli);
  timing_.swing_unit = o.swing_unit;
}

bool tab_reader::line(std::int64_t number, std::string_view text, bool too_long) {
  // A grid row ("s_bd   #---") before a staff line, which it would also read as.
  const std::optional<grid_row> gr = parse_grid_row(text);
  // A legend ("S  - Snare", "SN|-Snare drum---|") is no staff line, wherever
  // it stands.
  const std::vector<legend_entry> entries = gr ? std::vector<legend_entry>{} : parse_legend_line(text);
  const std::optional<legend_entry> drawn = gr ? std::nullopt : parse_legend_staff(text);
  const std::optional<staff> st = gr || !entries.empty() || drawn ? std::nullopt : parse_staff(text, labels_);
  // One that names instruments stands beside the tab like a blank line.
  const bool legend =
      (drawn && legend_name(drawn->name)) ||
      (!entries.empty() && std::all_of(entries.begin(), entries.end(), [](const legend_entry& e) {
        return legend_name(e.name).has_value();
      }));
  // A line cut at the limit may have lost its closing bar line.
  if (too_long && (st || gr || parse_staff(std::string(text) + "|", labels_))) {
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
    const std::optional<exact_ms> step = parse_grid_legend(text);
    if (step) {
      column_ = *step;
    }
    return finish();
  }
  const std::string_view t = trim(text);
  if (t.empty() || legend) {
    // A blank line, or a legend, keeps the system open: its next staff line
    // joins it unless its label is already there.
    blank_since_staff_ = true;
    after_staff_ = false;
    return true;
  }
  if (is_accent_line(t)) {
    accent_ = std::string(text);
    after_staff_ = false;
    return true;
  }
  if (std::vector<metre_mark> marks = parse_metre_marks(text); !marks.empty()) {
    if (!tab_lines_.empty() && !finish()) {
      return false;
    }
    metre_marks(number, std::move(marks));
    return true;
  }
  if (const std::optional<std::int64_t> r = parse_repeat_line(t)) {
    // Right under a system it repeats that system; anywhere else the next.
    if (after_staff_ && !tab_lines_.empty()) {
      after_staff_ = false;
      return set_repeat(number, *r, system_repeat_);
    }
    if (!tab_lines_.empty() && !finish()) {
      return false;
    }
    return set_repeat(number, *r, next_repeat_);
  }
  // Any other text (a title, a section name, a legend, a count) ends the
  // system.
  if (!tab_lines_.empty() && !finish()) {
    return false;
  }
  accent_.clear();
  if (!seen_staff_ && embedded_line_ == 0) {
    look_for_embedded(number, text);
  }
  directive(number, text);
  return true;
}

// Source code may hold a tab in its strings or comments
// ("  \"HH|x-x-x-x-|\\n\""): no staff line, as one starts with its label, but
// the error should say what was found. Bounded: a few places of a line's
// start are tried, each on a short piece.
void tab_reader::look_for_embedded(std::int64_t number, std::string_view text) {
  constexpr std::size_t max_start = 1024;
  constexpr std::size_t max_piece = 256;
  constexpr int max_tries = 16;
  int tries = 0;
  for (std::size_t k = 1; k < std::min(text.size(), max_start) && tries < max_tries; ++k) {
    if (!is_alpha(text[k]) || is_word(text[k - 1])) {
      continue;
    }
    ++tries;
    std::string_view piece = text.substr(k, max_piece);
    piece = piece.substr(0, piece.find_first_of("\"'\\`"));
    const std::optional<staff> st = parse_staff(piece, labels_);
    if (st && labels_.is_known(st->label) && piece.find('|') != std::string_view::npos) {
      embedded_line_ = number;
      embedded_ = std::string(trim(piece));
      return;
    }
  }
}

void tab_reader::metre_marks(std::int64_t number, std::vector<metre_mark> marks) {
  if (!meter_overridden(number, marks.front().m)) {
    marks_ = std::move(marks);  // for the next system, each from the bar beneath it on
  }
}

std::optional<exact_ms> tab_reader::end(bool binary) {
  if (!finish()) {
    return std::nullopt;
  }
  if (!seen_staff_ && !seen_grid_) {
    std::string m = "no drum staff found: a staff line looks like \"HH|x-x-x-x-|\"";
    if (empty_) {
      m += " (the input is empty)";
    } else if (binary) {
      m += " (the input holds NUL bytes: it is no text)";
    } else if (embedded_line_ != 0) {
      m += " (line " + std::to_string(embedded_line_) + " holds \"" + embedded_ +
           "\" after other text, as source code holds a tab in its strings or comments; a staff line "
           "starts with its label)";
    }
    d_.error(m);
    return std::nullopt;
  }
  return placer_.origin();
}

bool tab_reader::keep(std::int64_t number, std::string_view text, std::vector<kept_line>& lines) {
  if (lines.size() >= max_system_lines) {
    d_.line_error(number, "a system of more than " + std::to_string(max_system_lines) + " staff lines");
    return false;
  }
  lines.push_back({number, std::string(text), {}});
  return true;
}

bool tab_reader::staff_line(std::int64_t number, std::string_view text, const staff& st) {
  // A label the system already has starts the next system; so does any
  // staff line after a blank line once the system has its repeat count.
  const std::string n = label_key(st.label);
  const bool repeated = std::any_of(tab_lines_.begin(), tab_lines_.end(), [&](const kept_line& k) {
    const auto label = parse_label(k.text);
    return label && label_key(label->first) == n;
  });
  const bool counted =
      system_repeat_.line != 0 || std::any_of(tab_lines_.begin(), tab_lines_.end(), [&](const kept_line& k) {
        return staff_of(k.text, labels_).repeat.has_value();
      });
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

bool tab_reader::set_repeat(std::int64_t number, std::int64_t r, given_repeat& repeat) {
  if (r < 1 || r > max_repeat) {
    d_.line_error(number, "repeat count out of range (x1 to x" + std::to_string(max_repeat) + ")");
    return false;
  }
  repeat = {r, number};
  return true;
}

// Tempo, meter and swing lines; any other text is a remark.
void tab_reader::directive(std::int64_t number, std::string_view text) {
  if (text.find(check::grid_format::legend_lead) != std::string_view::npos) {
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

void tab_reader::tempo_line(std::int64_t number, const given_number& t) {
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
  timing_.bpm_milli = *t.milli;
}

void tab_reader::meter_text(std::int64_t number, std::string_view text) {
  const std::optional<meter> m = parse_meter(text);
  if (!m) {
    d_.line_warning(number, "meter '" + std::string(text) +
                                "' ignored: a meter is N/D, N 1 to 64 notes of 1/D, D 1, 2, 4 ... 64");
    return;
  }
  if (!meter_overridden(number, *m)) {
    timing_.bar = *m;  // from the next system on
  }
}

bool tab_reader::meter_overridden(std::int64_t number, const meter& m) {
  if (!o_.meter_fixed) {
    return false;
  }
  if (!meter_noted_) {
    d_.note("--meter " + std::to_string(o_.meter_beats) + "/" + std::to_string(o_.meter_unit) +
            " overrides the tab's meter (" + std::to_string(m.beats) + "/" + std::to_string(m.unit) +
            " on line " + std::to_string(number) + ")");
    meter_noted_ = true;
  }
  return true;
}

void tab_reader::swing_line(std::int64_t number, const swing_given& s) {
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
  timing_.swing_milli = *s.percent.milli;  // from the next system on
  timing_.swing_unit = s.unit;
}

// Places what the kept lines hold: the system, then the grid. False on an
// error (reported) or a full window.
bool tab_reader::finish() {
  bool ok = true;
  if (!tab_lines_.empty()) {
    ok = finish_tab();
    tab_lines_.clear();
    system_repeat_ = {};
  }
  if (ok && !grid_lines_.empty()) {
    seen_grid_ = true;
    placer_.place_grid(grid_lines_, column_);
    grid_lines_.clear();
  }
  column_ = grid_default_column;
  after_staff_ = false;
  blank_since_staff_ = false;
  return ok && !d_.failed();
}

// The system held in tab_lines_, played from the placer's origin: read whole,
// then placed. The repeat line above it is used up.
bool tab_reader::finish_tab() {
  given_repeat given;
  if (next_repeat_.line != 0) {
    given = next_repeat_;
    next_repeat_ = {};
  }
  if (system_repeat_.line != 0) {
    given = system_repeat_;
  }
  meter bar = timing_.bar;
  const std::optional<tab_system> sys = read_system(tab_lines_, given, labels_, bar, marks_, d_);
  marks_.clear();
  if (!sys) {
    return false;
  }
  if (sys->dots_beside_dashes != 0 && !dots_noted_) {
    d_.line_warning(sys->dots_beside_dashes,
                    "rests with '.' where the lines beside it rest with '-': its dots are read as rests, "
                    "as a line without '-' means them (beside '-' a dot is a quiet hit)");
    dots_noted_ = true;
  }
  const bool ok = placer_.place_system(*sys, timing_);
  timing_.bar = bar;  // the last mark holds from the next system on
  return ok;
}

}  // namespace score::tab
