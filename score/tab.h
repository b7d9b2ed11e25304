// The drum tab reader: ASCII staff lines ("HH|x-x-x-x-|", "BD o-------"),
// the text around them (tempo, meter, swing, repeats, legends, accents) and
// the step grid drumwav-check --grid draws, to hits.
//
// Its parts, by stage: the line parsers, each reading one line
// (tab_staff.h: steps, bars, labels, repeats, legend and accent lines;
// tab_directives.h: tempo, metre and swing lines; tab_grid.h: the grid's
// rows and legend), what labels play (tab_labels.h), the reader that tells
// the lines apart and gathers systems (tab_reader.h), a system read whole
// (tab_system.h) and its hits placed in time (tab_place.h). tab.cpp splits
// the input into lines and reads it twice: the legends first, then the tab.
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
inline constexpr double ampl_ghost = check::grid_format::level_of('.')->ampl;   // g (x)
inline constexpr double ampl_normal = check::grid_format::level_of('o')->ampl;  // x o
inline constexpr double ampl_accent = check::grid_format::level_of('O')->ampl;  // X O, > above
// A flam: a grace hit this long before its main hit, at ampl_ghost.
inline constexpr std::int64_t flam_lead_ms = 20;
// A drag: two grace hits, this far apart, the second this long before the
// main hit, at ampl_ghost.
inline constexpr std::int64_t drag_gap_ms = 15;
// Limits of one system, so that memory stays bounded.
inline constexpr std::size_t max_line_bytes = 65'536;
inline constexpr std::size_t max_system_lines = 64;
inline constexpr std::int64_t max_repeat = 9'999;
// One pass of a system, its |: :| repeats unrolled, holds at most this many
// bars and steps (all its lines together): as many steps as 64 lines of the
// longest line hold.
inline constexpr std::size_t max_pass_bars = 8'192;
inline constexpr std::size_t max_pass_steps = max_system_lines * max_line_bytes;
// At most this many legend lines ("B - Bass Drum") are remembered.
inline constexpr std::size_t max_legends = 256;
// The range of a tab's tempo, and of the tempo a grid's legend names, in
// thousandths of a beat per minute.
inline constexpr std::int64_t min_bpm_milli = 1'000;       // 1 bpm
inline constexpr std::int64_t max_bpm_milli = 10'000'000;  // 10000 bpm

// Reads a tab. Fills hits and returns the pattern's end (the end of its last
// bar) from the window's start, clamped to the window, in samples; errors
// go to d.
std::int64_t read_tab(const byte_source& src, const options& o, diagnostics& d, hit_list& hits);

}  // namespace score
