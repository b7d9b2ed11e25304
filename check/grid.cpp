// The step grid of drumwav-check: the pattern drawn at the music's tempo.
#include <algorithm>
#include <cmath>

#include "check/check.h"
#include "check/wording.h"
#include "script/commands.h"

namespace check {

namespace {

using namespace wording;

char grid_mark(float ampl) {
  const double a = std::fabs(static_cast<double>(ampl));
  if (a < 0.3) {
    return '.';
  }
  if (a < 0.6) {
    return 'o';
  }
  if (a < 1) {
    return 'O';
  }
  return '#';
}

constexpr std::size_t label_width = 7;  // "s_hhc" and two spaces
constexpr int beats_per_bar = 4;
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
    place(seconds, free, static_cast<std::size_t>(col), std::to_string(s) + "s");
  }
  std::string bars(label_width + columns, ' ');
  bars.replace(0, 3, "bar");
  free = 0;
  const std::size_t per_bar =
      static_cast<std::size_t>(beats_per_bar) * static_cast<std::size_t>(g.steps_per_beat);
  for (std::size_t b = 0; b * per_bar < columns; ++b) {
    place(bars, free, b * per_bar, std::to_string(b + 1));
  }
  std::string out = trim_right(seconds) + "\n" + trim_right(bars) + "\n";

  for (const synth::voice kind : kinds_listed) {
    const std::string_view name = voice_list[index_of(kind)].name;
    std::vector<float> loudest(columns, -1);
    for (const voice_call& c : r.calls) {
      if (voice_list[static_cast<std::size_t>(c.kind)].kind != kind || !c.heard || c.start < 0) {
        continue;
      }
      const double col = column_of(static_cast<double>(c.start_ms));
      const auto k = static_cast<std::size_t>(std::clamp<double>(col, 0, static_cast<double>(columns - 1)));
      loudest[k] = std::max(loudest[k], std::fabs(c.ampl));
    }
    std::string row(name);
    row.resize(label_width, ' ');
    for (const float a : loudest) {
      row += a < 0 ? '-' : grid_mark(a);
    }
    out += row + "\n";
  }
  out += std::string(label_width, ' ') + "one column = 1/" + std::to_string(g.steps_per_beat) + " beat at " +
         two_decimals(g.bpm) + " bpm (" + two_decimals(step) +
         " ms); amplitude . below 0.3, o below 0.6, O below 1, # 1 or more\n";
  return out;
}

}  // namespace check
