// The styles, one row each. Steps are sixteenth notes unless the style says
// otherwise (shuffle's are eighth-note triplets, six-eight's sixteenths of a
// bar of two dotted quarters). Levels: 9 an accent, 7 a normal hit, 5 a
// soft one. Lengths in ms: bass drum, snare, closed hi-hat, open hi-hat.

#include "groove/styles.h"

#include <array>
#include <string>
#include <string_view>

namespace groove {

namespace {

// The order must be that of synth::voice, because the player looks a length up by voice. These are
// upper limits: player::add cuts a hit that would run past the end of the loop. Metal's 80 ms kick
// ends before the next one on the grid, since sixteenths at 180 bpm are about 83 ms apart.
constexpr synth::per_voice<int> lengths(int bd, int sd, int hhc, int hho) { return {{bd, sd, hhc, hho}}; }

// Each voice has a row of levels and a row of chances in tenths, read at the same step. In rock's
// kick, step 10 has level 7 and chance 5, so it plays half the time. Any character but 1 to 9
// means no hit in a level row and a certain hit in a chance row, so '.' and '*' act alike there,
// and an empty chance row makes every hit certain. Rows need one character per step: a missing one
// reads as '.', and extra ones are not reached.
constexpr synth::per_voice<voice_steps> bar(voice_steps bd, voice_steps sd, voice_steps hhc,
                                            voice_steps hho) {
  return {{bd, sd, hhc, hho}};
}

}  // namespace

// clang-format off
const std::array<style, 14> styles = {{
    {"rock", "straight eighths, kick on 1 and 3, snare on 2 and 4", 4, 16, 110, 50,
     lengths(300, 200, 60, 250),
     bar({"9.......9.7.....", "........*.5....."}, {"....9.......9...", ""},
         {"7.5.7.5.7.5.7.5.", ""}, {"", ""}),
     "..........2....2", "..............3."},
    {"funk", "sixteenth hats, syncopated kick, ghost notes between the backbeats", 4, 16, 96, 54,
     lengths(250, 180, 50, 200),
     bar({"9.....7...9..7..", "......*...6..5.."}, {"....9.......9...", ""},
         {"7575757575757575", ""}, {"", ""}),
     ".3.5..4.5.3..4.5", ".......4......3."},
    {"shuffle", "eighth-note triplets, the middle one left out", 4, 12, 112, 0,
     lengths(300, 200, 70, 250),
     bar({"9.....8..5..", "*.....*..3.."}, {"...9.....9..", ""},
         {"7.57.57.57.5", ""}, {"", ""}),
     ".3.....3...3", "...........3"},
    {"half-time", "snare on 3 alone: the bar feels half as fast", 4, 16, 140, 50,
     lengths(300, 250, 60, 250),
     bar({"9......7..5.....", "*......5..4....."}, {"........9.......", ""},
         {"7.5.7.5.7.5.7.5.", ""}, {"", ""}),
     "...3.....3...3..", "......3.......3."},
    {"disco", "four on the floor, hats that open on the offbeats", 4, 16, 120, 50,
     lengths(250, 200, 50, 200),
     bar({"9...9...9...9...", ""}, {"....9.......9...", ""},
         {"7.5.7.5.7.5.7.5.", ""}, {"", ""}),
     ".........2......", "..6...6...6...6."},
    {"hip-hop", "a laid-back swung sixteenth groove at a slow tempo", 4, 16, 90, 58,
     lengths(350, 220, 60, 250),
     bar({"9......79.5.....", "*......5*.4....."}, {"....9.......9...", ""},
         {"7.5.7.5.7.5.7.5.", ""}, {"", ""}),
     ".......3...3...3", "..............3."},
    {"bossa-nova", "the kick's dotted pulse under a side-stick clave", 4, 16, 130, 50,
     lengths(250, 60, 50, 200),
     bar({"9..79..79..79..7", ""}, {"6..6..6...6..6..", ""},
         {"6.5.6.5.6.5.6.5.", ""}, {"", ""}),
     "", ""},
    {"one-drop", "reggae: kick and snare together on 3, hats on the offbeats", 4, 16, 75, 55,
     lengths(350, 250, 60, 250),
     bar({"........9.......", ""}, {"........9.......", ""},
         {"..7...7...7...7.", ""}, {"", ""}),
     ".....3.......3..", "..............3."},
    {"drum-and-bass", "a fast two-step: kick on 1 and the and of 3, snare on 2 and 4", 4, 16, 174, 50,
     lengths(200, 180, 40, 150),
     bar({"9......5..9.....", "*......3..*....."}, {"....9.......9...", ""},
         {"7.5.7.5.7.5.7.5.", ""}, {"", ""}),
     ".......3.3....3.", "......3........."},
    {"metal", "double bass drum on every sixteenth under a backbeat", 4, 16, 180, 50,
     lengths(80, 200, 60, 250),
     bar({"7777777777777777", ""}, {"....9.......9...", ""},
         {"7...7...7...7...", ""}, {"", ""}),
     "", ""},
    {"six-eight", "a bar of two dotted quarters, snare on the second", 2, 12, 60, 0,
     lengths(300, 220, 60, 250),
     bar({"9.........7.", "*.........4."}, {"......9.....", ""},
         {"7.5.5.7.5.5.", ""}, {"", ""}),
     "...3.......3", "..........3."},
    {"breakbeat", "a broken kick under a snare that answers itself", 4, 16, 100, 52,
     lengths(250, 200, 50, 200),
     bar({"9.7.......97....", "*.5.......*5...."}, {"....9..5.5..9..5", "....*..4.4..*..3"},
         {"7.5.7.5.7.5.7.5.", ""}, {"", ""}),
     ".3.....3...3....", "......4........."},
    {"punk", "fast and driving: eighth hats, kick pushing the snare", 4, 16, 190, 50,
     lengths(200, 180, 50, 200),
     bar({"9...5.9.9...5...", "*...3.*.*...3..."}, {"....9.......9...", ""},
         {"7.7.7.7.7.7.7.7.", ""}, {"", ""}),
     "", ""},
    {"house", "four on the floor, an open hat on every offbeat", 4, 16, 124, 50,
     lengths(250, 200, 40, 180),
     bar({"9...9...9...9...", ""}, {"....9.......9...", ""},
         {"...5...5...5...5", "...5...5...5...5"}, {"..8...8...8...8.", ""}),
     "", ""},
}};
// clang-format on

const style* find_style(std::string_view name) {
  // The match is exact, capitals included, and the first row wins, so names must be unique. The
  // loop goes by reference because the address of s is handed out; a copy's address would dangle
  // after the return.
  for (const style& s : styles) {
    if (s.name == name) {
      // The table lasts as long as the program, so the caller may keep this pointer, as options::s
      // does, and must not free it.
      return &s;
    }
  }
  // set_style relies on null to tell an unknown name from a known one.
  return nullptr;
}

// Built from the table, so a new style shows up in the message for a bad name without a change
// here.
std::string style_choices() {
  std::string s;
  for (std::size_t k = 0; k < styles.size(); ++k) {
    // The separator goes before each name. With 14 styles, k = 0 adds nothing, 1 to 12 add a comma
    // and 13 adds " or ", giving "rock, funk, ... punk or house". Testing k == 0 first matters for
    // a table of one row, where the first name is also the last and would otherwise start with "
    // or ".
    s += k == 0 ? "" : k + 1 == styles.size() ? " or " : ", ";
    s += styles[k].name;
  }
  return s;
}

}  // namespace groove
