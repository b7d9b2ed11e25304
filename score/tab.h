// The drum tab reader: ASCII staff lines ("HH|x-x-x-x-|") and the step grid
// drumwav-check --grid draws, to hits.
#pragma once

#include <cstdint>

#include "score/hits.h"
#include "score/import.h"
#include "score/source.h"

namespace score {

// Amplitudes of the marks. The grid's marks get values inside the bands the
// grid draws them for (. below 0.3, o below 0.6, O below 1, # 1 or more), so
// a grid read back draws the same grid.
inline constexpr double ampl_ghost = 0.2;   // g, and the grid's .
inline constexpr double ampl_normal = 0.5;  // x o, and the grid's o
inline constexpr double ampl_accent = 0.8;  // X O, and the grid's O
inline constexpr double ampl_full = 1.0;    // the grid's #
// A flam: a grace hit this long before its main hit, at ampl_ghost.
inline constexpr std::int64_t flam_lead_ms = 20;
// The grid's column when its legend gives none: a sixteenth at 120 bpm.
inline constexpr std::int64_t grid_default_column_ms = 125;
// Limits of one system, so that memory stays bounded.
inline constexpr std::size_t max_line_bytes = 65'536;
inline constexpr std::size_t max_system_lines = 64;
inline constexpr std::int64_t max_repeat = 9'999;

// Reads a tab. Fills hits and returns the pattern's end (the end of its last
// bar) from the window's start, clamped to the window, in samples; errors
// go to d.
std::int64_t read_tab(const byte_source& src, const options& o, diagnostics& d, hit_list& hits);

}  // namespace score
