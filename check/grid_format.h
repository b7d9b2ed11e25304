// The step grid's text format, defined once: drumwav-check writes it
// (check/grid.cpp, format_grid) and drumwav-import reads it back as a tab
// (score/tab_grid.cpp). A grid looks like this:
//
//          0s      1s                      seconds ruler: a label per second
//   bar    1               2               bar ruler: a label per bar
//   s_bd   #-------#-#-----#-------#-#---  one row per voice, one mark per column
//   s_sd   ----O-------O-------O-------O-
//   ...
//          one column = 1/4 beat at 120 bpm (125 ms); amplitude . below 0.3, ...
//
// Every line but the legend starts with a label padded to label_width; the
// legend gives the column's length exactly (60000 / (bpm * K) ms) and the
// marks' loudness levels.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "script/commands.h"
#include "synth/voices.h"

namespace check::grid_format {

// Width of the labels before the first column: "s_hhc" and two spaces.
inline constexpr std::size_t label_width = 7;

// The rows, in this order, each labelled with its voice's command name.
inline constexpr const auto& row_voices = synth::all_voices;
constexpr std::string_view row_label(synth::voice v) { return script::name_of(v); }

// The rulers: "bar" then the number of each bar (from 1) at its first
// column; the seconds ruler has no label, "0s", "1s", ... at the column
// holding each whole second.
inline constexpr std::string_view bar_label = "bar";
inline constexpr std::string_view second_suffix = "s";
inline constexpr int beats_per_bar = 4;

// The column of a row where its voice starts nowhere.
inline constexpr char rest_mark = '-';

// A loudness level: the mark of a column where the loudest start of the
// row's voice has a magnitude below below_tenths / 10 (the last level has no
// bound), and the amplitude a reader gives the mark: inside the level's band,
// so that a grid read back draws the same grid.
struct level {
  char mark;
  int below_tenths;  // 0 for the last level
  double ampl;
};
inline constexpr std::array<level, 4> levels = {{
    {'.', 3, 0.2},
    {'o', 6, 0.5},
    {'O', 10, 0.8},
    {'#', 0, 1.0},
}};

// The level of a mark, or nullptr for any other character.
constexpr const level* level_of(char mark) {
  for (const level& l : levels) {
    if (l.mark == mark) {
      return &l;
    }
  }
  return nullptr;
}

// The mark of a magnitude (an amplitude's absolute value).
constexpr char mark_of(double magnitude) {
  for (const level& l : levels) {
    if (l.below_tenths == 0 || magnitude < l.below_tenths / 10.0) {
      return l.mark;
    }
  }
  return levels.back().mark;
}

// Whether c may stand in a row after its label.
constexpr bool is_mark(char c) { return c == rest_mark || level_of(c) != nullptr; }

static_assert([] {
  for (const level& l : levels) {
    if (mark_of(l.ampl) != l.mark) {
      return false;
    }
  }
  return true;
}());

// The legend: after label_width spaces, legend_lead, "1/K", legend_beat,
// the tempo N, legend_bpm, " (", the column in ms, legend_ms, "); " and the
// levels. A legend "one column = X ms" (X the column in ms, exactly) is read
// too.
inline constexpr std::string_view legend_lead = "one column = ";
inline constexpr std::string_view legend_fraction = "1/";
inline constexpr std::string_view legend_beat = " beat at ";
inline constexpr std::string_view legend_bpm = " bpm";
inline constexpr std::string_view legend_ms = " ms";

// The levels as the legend states them: "amplitude . below 0.3, o below 0.6,
// O below 1, # 1 or more".
inline std::string levels_legend() {
  const auto append_tenths = [](std::string& s, int tenths) {
    s += std::to_string(tenths / 10);
    if (tenths % 10 != 0) {
      s += '.';
      s += std::to_string(tenths % 10);
    }
  };
  std::string s = "amplitude";
  int bound = 0;
  for (const level& l : levels) {
    s += bound == 0 ? " " : ", ";
    s += l.mark;
    if (l.below_tenths == 0) {
      s += ' ';
      append_tenths(s, bound);
      s += " or more";
    } else {
      s += " below ";
      append_tenths(s, l.below_tenths);
    }
    bound = l.below_tenths;
  }
  return s;
}

// The grid drawn without a tempo of its own, and read when its legend is
// missing: four columns a beat (sixteenths) at 120 bpm, 125 ms a column.
inline constexpr int default_bpm = 120;
inline constexpr int default_steps_per_beat = 4;

}  // namespace check::grid_format
