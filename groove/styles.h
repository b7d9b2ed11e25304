// The styles drumwav-groove plays, as data: one bar of steps per voice, each
// step a loudness and a chance, with where ghost notes may fall and which
// closed hi-hats may open. Adding a style is adding a row to the table in
// styles.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "synth/voices.h"

namespace groove {

// One voice's bar: level[k] is step k's loudness, '1' to '9' in tenths of
// full scale, '.' for no hit; chance[k] the chance that the hit is played,
// '1' to '9' in tenths, any other character (or an empty string) always.
struct voice_steps {
  std::string_view level;
  std::string_view chance;
};

struct style {
  std::string_view name;         // as --style takes it
  std::string_view description;  // the line --list-styles prints
  int beats = 4;                 // beats a bar: the unit --bpm counts
  int steps = 16;                // steps a bar: the length of every string below
  int bpm = 120;                 // the tempo without --bpm
  // The swing without --swing, in percent: 50 straight, up to 75. 0 for a
  // style written in triplets, which --swing leaves as it is.
  int swing = 50;
  synth::per_voice<int> length_ms{};  // how long each voice's hits ring
  synth::per_voice<voice_steps> bar{};
  // Where a snare ghost note may fall, as chances ('1' to '9' tenths at
  // --ghosts 1; scaled by --ghosts), '.' nowhere.
  std::string_view ghosts;
  // Which closed hi-hats may open instead (a lift), as chances in tenths.
  std::string_view lifts;
};

extern const std::array<style, 14> styles;

// The style named name, or nullptr.
const style* find_style(std::string_view name);

// The styles' names as a choice: "rock, funk, ... or house".
std::string style_choices();

}  // namespace groove
