// A system of a tab: the staff lines that stand together and are played at
// once, read whole. Its repeat count, the lines a voice plays, how many bars
// a pass holds (repeat signs unrolled) and the steps each bar is placed on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "score/hits.h"
#include "score/tab_directives.h"
#include "score/tab_labels.h"
#include "score/tab_staff.h"

namespace score::tab {

// A line of the input kept until its system is complete.
struct kept_line {
  std::int64_t number;
  std::string text;
  std::string accent;  // the accent line right above it, or empty
};

// The staff line a kept line holds: it was kept as one.
staff staff_of(const std::string& text, const label_book& labels);

// A staff line of the system that a voice plays.
struct voiced_line {
  std::int64_t number;
  const kept_line* kept;
  staff st;  // views into kept->text
  voice v;
  bool foot;
  std::int64_t section = 1;  // how often its |: :| bars are played
  std::size_t played = 0;    // bars in one pass, its repeats unrolled
  bool dashes = false;       // its bars hold '-'
  bool dot_rest = false;     // its bars hold '.' and no '-': '.' is its rest
};

// The bar of l played p-th in a pass.
const bar& played_bar(const voiced_line& l, std::size_t p);

// A system of staff lines read whole: its voiced lines, its bars in a pass
// and its repeat count.
struct tab_system {
  std::vector<voiced_line> lines;
  std::size_t bars = 0;
  std::int64_t repeat = 1;
  // For each bar of a pass, the steps each line's bar is placed on: its
  // own count, or the system's where it has fewer by mistake; and whether
  // the blanks inside that bar group its steps rather than being steps.
  std::vector<std::vector<std::size_t>> grid;
  std::vector<std::vector<char>> grouped;
  // The metre of each bar of a pass.
  std::vector<meter> metre;
  // The first line that rests with dots in a system whose other lines rest
  // with dashes (0: none): a reading the reader names once.
  std::int64_t dots_beside_dashes = 0;
};

// A repeat count a line of its own gives a system, and that line's number
// (0: none given).
struct given_repeat {
  std::int64_t count = 1;
  std::int64_t line = 0;
};

// Reads the kept staff lines as one system: its repeat count (given, unless
// a line says otherwise), its voiced lines and how their bars line up, each
// bar in the metre in force (bar, then the marks above the system); warns
// about lines no voice plays, lines that lack steps or bars and bars whose
// step count no metre explains. nullopt on an error (reported). The system
// points into lines; bar is left as the metre in force after it.
std::optional<tab_system> read_system(const std::vector<kept_line>& lines, given_repeat given,
                                      label_book& labels, meter& bar, const std::vector<metre_mark>& marks,
                                      diagnostics& d);

}  // namespace score::tab
