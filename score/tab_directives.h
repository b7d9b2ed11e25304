// The lines of a tab that set how its staff lines are played, one line at a
// time: the tempo ("Tempo: 96", "q = 134"), the metre ("Time: 3/4", or marks
// above the bars, "  4/4      6/4") and the swing ("Swing: 8:60%").
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace score::tab {

// A number a directive line gives, as written, and its value if it is a
// plain decimal (up to three decimals) within the range it is read in.
struct given_number {
  std::string_view text;
  std::optional<std::int64_t> milli;
};

// "Tempo: 100 BPM", "tempo 96", "BPM: 134", "bpm = 60", "q=134", "♩ = 134",
// "100 bpm", "(134 BPM)": the number as written, if the line is one; its
// value in thousandths of a beat per minute, min_bpm_milli to max_bpm_milli.
std::optional<given_number> parse_tempo_line(std::string_view line);

// A bar lasts beats notes of 1/unit.
struct meter {
  int beats = 4;
  int unit = 4;
};

// "N/D" with N 1 to 64 and D a power of two up to 64.
std::optional<meter> parse_meter(std::string_view s);

// A metre mark above a system's bars ("4/4      6/4"): it applies from the
// bar beneath its column on.
struct metre_mark {
  std::size_t column = 0;
  meter m;
};

// A line of metre marks alone ("  4/4             6/4", "|4/4 |6/4 |", or
// "3/4"): its marks, all valid; nothing for any other line.
std::vector<metre_mark> parse_metre_marks(std::string_view line);

// "Time: 3/4", "Time signature: 6/8", "Meter 7/8", or "3/4" alone: the text
// of the meter, if the line is one.
std::optional<std::string_view> meter_line(std::string_view line);

// "Swing: 60%", "swing 66.7", "Swing: 8:60%": the swing, if the line is one;
// its percentage in thousandths, min_swing_milli to max_swing_milli.
struct swing_given {
  given_number percent;
  int unit = 16;
};
std::optional<swing_given> parse_swing_line(std::string_view line);

}  // namespace score::tab
