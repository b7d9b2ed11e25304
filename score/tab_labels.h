// What a tab's labels play: the usual labels ("BD", "Snare", "Hi-Hat foot"),
// the instruments no voice plays ("Ride", "T1"), the names a tab's legend
// gives ("B - Bass Drum"), and --map over them all.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "score/hits.h"
#include "score/import.h"

namespace score::tab {

// What a staff line's label plays.
struct resolved {
  std::optional<voice> v;
  bool foot = false;            // a hi-hat pedal line: o is a chick, not an open hat
  std::string_view instrument;  // what an unvoiced label names, for its warning
};

// What a usual label plays, by its normalized form; nothing for a label
// the tables do not hold.
resolved builtin(const std::string& norm);

// What a legend's name ("Bass Drum", "open hi-hat", "Ride cymbal (bell)")
// stands for: its words looked for, the more particular first.
std::optional<resolved> legend_name(std::string_view name);

// A label a legend line of the tab gives a meaning.
struct legend {
  std::string label;  // label_key
  resolved what;
};

// The mark a legend's name ("ACCENT", "ghost note", "drag") stands for:
// X, g, f, d, o, x or the rest -; nothing for a name of no mark drumwav has.
std::optional<char> mark_meaning(std::string_view name);

// Whether a legend's name is a way of playing ("crash grab", "rimshot",
// "choke") rather than an instrument.
bool names_technique(std::string_view name);

// What a tab's legend lines say: the labels they name and the mark each
// character is read as (0: itself).
struct legend_set {
  std::vector<legend> labels;
  std::array<char, 256> marks{};
};

// The labels of one tab: --map, the tab's legends and the usual labels, and
// the labels already warned about.
class label_book {
 public:
  label_book(const options& o, legend_set legends) : o_(o), legends_(std::move(legends)) {}

  // --map first, then the tab's own legend, then the usual labels.
  resolved resolve(std::string_view label) const;

  // Whether a label has a meaning: a voice or an instrument.
  bool is_known(std::string_view label) const {
    const resolved r = resolve(label);
    return r.v.has_value() || !r.instrument.empty();
  }

  // One warning per label no voice plays; name is the instrument it names,
  // if any.
  void unvoiced_warning(diagnostics& d, std::int64_t line, std::string_view label, std::string_view name);

  // The mark the tab's legend reads c as, or c.
  char mark_of(char c) const {
    const char m = legends_.marks[static_cast<unsigned char>(c)];
    return m != 0 ? m : c;
  }

 private:
  const options& o_;
  legend_set legends_;
  std::vector<std::string> warned_;
};

}  // namespace score::tab
