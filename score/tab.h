// The drum tab reader: ASCII staff lines ("HH|x-x-x-x-|") and the step grid
// drumwav-check --grid draws, to hits.
#pragma once

#include <cstdint>

#include "check/grid_format.h"
#include "score/hits.h"
#include "score/import.h"
#include "score/source.h"

namespace score {

// Amplitudes of a tab's marks: those the grid's marks are read with
// (check/grid_format.h), so that a tab drawn as a grid shows its ghost notes,
// plain hits and accents as three levels.
inline constexpr double ampl_ghost = check::grid_format::level_of('.')->ampl;   // g
inline constexpr double ampl_normal = check::grid_format::level_of('o')->ampl;  // x o
inline constexpr double ampl_accent = check::grid_format::level_of('O')->ampl;  // X O
// A flam: a grace hit this long before its main hit, at ampl_ghost.
inline constexpr std::int64_t flam_lead_ms = 20;
// Limits of one system, so that memory stays bounded.
inline constexpr std::size_t max_line_bytes = 65'536;
inline constexpr std::size_t max_system_lines = 64;
inline constexpr std::int64_t max_repeat = 9'999;

// Reads a tab. Fills hits and returns the pattern's end (the end of its last
// bar) from the window's start, clamped to the window, in samples; errors
// go to d.
std::int64_t read_tab(const byte_source& src, const options& o, diagnostics& d, hit_list& hits);

}  // namespace score
