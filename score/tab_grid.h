// drumwav-check's step grid read back, one line at a time: its rows ("s_bd
// #---o---") and its legend line, which gives the column's length.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "check/grid_format.h"
#include "score/hits.h"

namespace score::tab {

// A row of drumwav-check's grid: a command name, spaces, then marks.
struct grid_row {
  voice v = voice::bd;
  std::string_view marks;
};

std::optional<grid_row> parse_grid_row(std::string_view line);

// The grid's column when its legend gives none, exactly.
inline constexpr std::int64_t default_columns_per_minute =
    std::int64_t{check::grid_format::default_bpm} * check::grid_format::default_steps_per_beat;
static_assert(60'000 % default_columns_per_minute == 0);
inline constexpr exact_ms grid_default_column = {60'000 / default_columns_per_minute, 1};

// The column length the grid's legend line gives, if line is one:
// "one column = 125 ms; ..." or "one column = 1/K beat at N bpm (X ms); ...".
// In the second form the column is exactly 60000 / (N * K) ms.
std::optional<exact_ms> parse_grid_legend(std::string_view line);

}  // namespace score::tab
