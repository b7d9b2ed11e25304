// The step grid of drumwav-check: the pattern drawn at the music's tempo.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "check/check.h"
#include "check/grid_format.h"
#include "check/wording.h"
#include "script/commands.h"
#include "script/number_text.h"

namespace check {

namespace {

using namespace wording;

using grid_format::label_width;

// drumwav-check's default grid is the one the format's readers assume.
static_assert(grid_spec{}.bpm == grid_format::default_bpm &&
              grid_spec{}.steps_per_beat == grid_format::default_steps_per_beat);
// Times are often typed rounded (176.47 ms for a sixteenth at 85 bpm): a voice
// that starts up to this much before a column's start is drawn in that
// column, ms. At most a quarter of a column.
constexpr double early_ms = 1;

// Writes label at column col of a ruler if it leaves a space after the label
// before it; `free` is the first column still free.
void place(std::string& ruler, std::size_t& free, std::size_t col, const std::string& label) {
  if (col < free || col >= ruler.size() - label_width) {
    return;
  }
  const std::size_t at = label_width + col;
  ruler.replace(at, std::min(label.size(), ruler.size() - at), label);
  free = col + label.size() + 1;
}

std::string trim_right(std::string s) {
  while (!s.empty() && s.back() == ' ') {
    s.pop_back();
  }
  return s;
}

}  // namespace

std::string format_grid(const check_report& r, const grid_spec& g) {
  if (r.steps <= 0) {
    return "grid: the output holds no samples\n";
  }
  const double step = g.step_ms();
  const double out_ms = static_cast<double>(r.steps) / samples_per_ms;
  const auto columns = static_cast<std::size_t>(std::max(1.0, std::ceil(out_ms / step)));
  // The column whose start lies at or up to early_ms after t.
  const double early = std::min(early_ms, step / 4);
  const auto column_of = [&](double t) { return std::floor((t + early) / step); };

  std::string seconds(label_width + columns, ' ');
  std::size_t free = 0;
  for (int s = 0; static_cast<double>(s) * 1000 < out_ms; ++s) {
    const double col = std::floor(static_cast<double>(s) * 1000 / step + 1e-9);  // the column holding it
    place(seconds, free, static_cast<std::size_t>(col),
          std::to_string(s) + std::string(grid_format::second_suffix));
  }
  std::string bars(label_width + columns, ' ');
  bars.replace(0, grid_format::bar_label.size(), grid_format::bar_label);
  free = 0;
  const std::size_t per_bar =
      static_cast<std::size_t>(grid_format::beats_per_bar) * static_cast<std::size_t>(g.steps_per_beat);
  for (std::size_t b = 0; b * per_bar < columns; ++b) {
    place(bars, free, b * per_bar, std::to_string(b + 1));
  }
  std::string out = trim_right(seconds) + "\n" + trim_right(bars) + "\n";

  for (const synth::voice v : grid_format::row_voices) {
    const std::string_view name = grid_format::row_label(v);
    std::vector<float> loudest(columns, -1);
    for (const voice_call& c : r.calls) {
      if (c.hit.voice != v || !c.heard || c.hit.start < 0) {
        continue;
      }
      const double col = column_of(static_cast<double>(c.start_ms));
      const auto k = static_cast<std::size_t>(std::clamp<double>(col, 0, static_cast<double>(columns - 1)));
      loudest[k] = std::max(loudest[k], std::fabs(c.hit.ampl));
    }
    std::string row(name);
    row.resize(label_width, ' ');
    for (const float a : loudest) {
      row += a < 0 ? grid_format::rest_mark : grid_format::mark_of(std::fabs(static_cast<double>(a)));
    }
    out += row + "\n";
  }
  using namespace grid_format;
  out += std::string(label_width, ' ');
  out += legend_lead;
  out += legend_fraction;
  out += std::to_string(g.steps_per_beat);
  out += legend_beat;
  out += two_decimals(g.bpm);
  out += legend_bpm;
  out += " (" + two_decimals(step);
  out += legend_ms;
  out += "); " + levels_legend() + "\n";
  return out;
}

std::string set_grid_option(grid_spec& g, std::string_view name, std::string_view value,
                            std::string_view spelled) {
  if (name.starts_with("--")) {
    name.remove_prefix(2);
  }
  const std::string option(spelled.empty() ? name : spelled);
  if (name == "bpm") {
    const std::optional<double> bpm = script::parse_real(value);
    if (!bpm || !(*bpm >= min_bpm && *bpm <= max_bpm)) {
      return option + " wants a number of beats per minute from 1 to 1000";
    }
    g.bpm = *bpm;
    return {};
  }
  if (name == "steps-per-beat") {
    int steps = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), steps);
    if (ec != std::errc() || end != value.data() + value.size() || steps < 1 || steps > max_steps_per_beat) {
      return option + " wants a whole number from 1 to " + std::to_string(max_steps_per_beat);
    }
    g.steps_per_beat = steps;
    return {};
  }
  return "unknown option " + option;
}

}  // namespace check
