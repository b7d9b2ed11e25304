#include "score/tab_grid.h"

#include <algorithm>

#include "score/tab.h"
#include "score/tab_exact.h"
#include "score/tab_text.h"
#include "script/commands.h"

namespace score::tab {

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
  if (r.marks.empty() || !std::all_of(r.marks.begin(), r.marks.end(), check::grid_format::is_mark)) {
    return std::nullopt;
  }
  return r;
}

std::optional<exact_ms> parse_grid_legend(std::string_view line) {
  using namespace check::grid_format;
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

}  // namespace score::tab
