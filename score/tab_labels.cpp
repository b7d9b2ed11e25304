/*
 * Turns the label or legend text of a tab into a voice, an instrument name or a mark, by exact
 * lookup in two constant tables and then by searching for words. builtin does the table lookup;
 * legend_name tries it on the whole name before falling back to words, and label_book::resolve
 * falls back to it once --map and the tab's legends have no match. The order of the tests decides
 * the result throughout, since one name may hold several of the words. Only label_book keeps state
 * that changes here, the list of labels already warned about.
 */
#include "score/tab_labels.h"

#include <algorithm>
#include <array>

#include "score/tab_text.h"

namespace score::tab {

namespace {

struct voiced_label {
  std::string_view label;  // normalized
  voice v;
  bool foot;
};
// The size must equal the number of rows: a spare entry would have an empty label, and an empty
// string would then match it.
constexpr std::array<voiced_label, 32> voiced = {{
    {"bd", voice::bd, false},         {"b", voice::bd, false},         {"k", voice::bd, false},
    {"kd", voice::bd, false},         {"kick", voice::bd, false},      {"kickdrum", voice::bd, false},
    {"bass", voice::bd, false},       {"bassdrum", voice::bd, false},  {"sd", voice::sd, false},
    {"s", voice::sd, false},          {"sn", voice::sd, false},        {"snare", voice::sd, false},
    {"snaredrum", voice::sd, false},  {"hh", voice::hhc, false},       {"h", voice::hhc, false},
    {"hc", voice::hhc, false},        {"hhc", voice::hhc, false},      {"hat", voice::hhc, false},
    {"hihat", voice::hhc, false},     {"oh", voice::hho, false},       {"ho", voice::hho, false},
    {"ohh", voice::hho, false},       {"hho", voice::hho, false},      {"openhat", voice::hho, false},
    {"openhihat", voice::hho, false}, {"hf", voice::hhc, true},        {"fh", voice::hhc, true},
    {"hhf", voice::hhc, true},        {"hihatfoot", voice::hhc, true}, {"hatfoot", voice::hhc, true},
    {"hhfoot", voice::hhc, true},     {"foot", voice::hhc, true},
}};

// Instruments of a drum tab that no voice plays, by normalized label.
struct instrument {
  std::string_view label;
  // Points at a string literal, so a resolved that carries it stays valid after the lookup.
  std::string_view name;
};
constexpr std::array<instrument, 44> unvoiced = {{
    {"c", "crash cymbal"},
    {"cc", "crash cymbal"},
    {"cr", "crash cymbal"},
    {"crash", "crash cymbal"},
    {"crashcymbal", "crash cymbal"},
    {"cy", "cymbal"},
    {"cym", "cymbal"},
    {"cymbal", "cymbal"},
    {"cymbals", "cymbal"},
    {"r", "ride cymbal"},
    {"rc", "ride cymbal"},
    {"rd", "ride cymbal"},
    {"ride", "ride cymbal"},
    {"ridecymbal", "ride cymbal"},
    {"rb", "ride bell"},
    {"bell", "ride bell"},
    {"ridebell", "ride bell"},
    {"sp", "splash cymbal"},
    {"splash", "splash cymbal"},
    {"china", "china cymbal"},
    {"cn", "china cymbal"},
    {"t", "tom"},
    {"tom", "tom"},
    {"toms", "tom"},
    {"t1", "high tom"},
    {"tom1", "high tom"},
    {"ht", "high tom"},
    {"hightom", "high tom"},
    {"t2", "middle tom"},
    {"tom2", "middle tom"},
    {"mt", "middle tom"},
    {"midtom", "middle tom"},
    {"t3", "floor tom"},
    {"tom3", "floor tom"},
    {"ft", "floor tom"},
    {"floortom", "floor tom"},
    {"lt", "low tom"},
    {"lowtom", "low tom"},
    {"t4", "floor tom"},
    {"tom4", "floor tom"},
    {"1t", "high tom"},
    {"2t", "middle tom"},
    {"3t", "floor tom"},
    {"4t", "floor tom"},
}};

}  // namespace

// Compares exactly, so norm must already be normalized; "HH" passed as it stands would match
// nothing.
resolved builtin(const std::string& norm) {
  for (const voiced_label& x : voiced) {
    if (x.label == norm) {
      return {x.v, x.foot, {}};
    }
  }
  for (const instrument& x : unvoiced) {
    if (x.label == norm) {
      return {std::nullopt, false, x.name};
    }
  }
  // Neither a voice nor an instrument, which is_known reads as an unknown label.
  return {};
}

std::optional<resolved> legend_name(std::string_view name) {
  // A name that is a usual label itself ("Floor Tom", "Snare") says the most.
  const resolved whole = builtin(normalized(name));
  if (whole.v || !whole.instrument.empty()) {
    return whole;
  }
  const std::string n = lower(name);
  const auto has = [&n](std::string_view w) { return n.find(w) != std::string::npos; };
  const bool hat = has("hat");
  // Tested before "open", so a hat name with both words is a pedal line. "pedal" counts only
  // beside "hat": "kick pedal" goes on to the bass drum below.
  if (hat && (has("foot") || has("pedal"))) {
    return resolved{voice::hhc, true, {}};
  }
  if (hat && has("open")) {
    return resolved{voice::hho, false, {}};
  }
  if (hat) {
    return resolved{voice::hhc, false, {}};
  }
  if (has("snare")) {
    return resolved{voice::sd, false, {}};
  }
  if (has("kick") || has("bass")) {
    return resolved{voice::bd, false, {}};
  }
  // The first word found wins, so the general "cymbal" comes after the particular cymbals: "ride
  // cymbal (bell)" gives the ride, not the bell.
  for (const std::string_view w : {"crash", "ride", "splash", "china", "cymbal", "bell", "tom"}) {
    if (has(w)) {
      // Each of these words is itself a label in unvoiced, so the result has an instrument name
      // but no voice. It is still a value: only a name with no known word gives nullopt.
      return builtin(std::string(w));
    }
  }
  return std::nullopt;
}

std::optional<char> mark_meaning(std::string_view name) {
  const std::string n = lower(name);
  const auto has = [&n](std::string_view w) { return n.find(w) != std::string::npos; };
  // Ahead of the plain words at the end, or "ghost note" would be read as x for its "note".
  if (has("ghost")) {
    return 'g';
  }
  // Has to come before "flam", which a "flat flam" also contains.
  if (has("flat")) {
    return std::nullopt;  // a flat flam: both sticks at once, no mark of drumwav
  }
  if (has("flam")) {
    return 'f';
  }
  if (has("drag") || has("ruff")) {
    return 'd';
  }
  if (has("accent")) {
    return 'X';
  }
  if (has("open")) {
    return 'o';
  }
  if (has("rest")) {
    return '-';
  }
  // Last, as these words often accompany a more particular one: "accented hit" is X and "open
  // stroke" is o.
  for (const std::string_view w : {"hit", "normal", "stroke", "note", "closed"}) {
    if (has(w)) {
      return 'x';
    }
  }
  return std::nullopt;
}

bool names_technique(std::string_view name) {
  const std::string n = lower(name);
  for (const std::string_view w :
       {"grab", "choke", "rim", "roll", "buzz", "cross", "stick", "flam", "press"}) {
    if (n.find(w) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// A source is searched both ways before the next is tried, so a --map entry that differs only in
// case still beats an exact legend entry. Within one search the first match wins.
resolved label_book::resolve(std::string_view label) const {
  // The exact label first ("t" and "T" are two toms), then without case.
  const std::string k = label_key(label);
  const std::string n = normalized(label);
  for (const auto& [key, v] : o_.label_map) {
    if (label_key(key) == k) {
      // foot is false for a mapped label, even one such as "HF" that is a pedal line in the table:
      // mapped to hhc, its o plays the open hat.
      return {v, false, {}};
    }
  }
  for (const auto& [key, v] : o_.label_map) {
    if (normalized(key) == n) {
      return {v, false, {}};
    }
  }
  for (const legend& g : legends_.labels) {
    if (g.label == k) {
      // Returned even if it has no voice, so a legend that calls "B" a bell hides the table's bass
      // drum.
      return g.what;
    }
  }
  for (const legend& g : legends_.labels) {
    if (normalized(g.label) == n) {
      return g.what;
    }
  }
  return builtin(n);
}

void label_book::unvoiced_warning(diagnostics& d, std::int64_t line, std::string_view label,
                                  std::string_view name) {
  // Bounds the list, its linear search and the output for a tab with very many labels; once it is
  // full, further labels get no warning.
  constexpr std::size_t max_warned = 256;
  const std::string key = label_key(label);
  if (std::find(warned_.begin(), warned_.end(), key) != warned_.end() || warned_.size() >= max_warned) {
    return;
  }
  warned_.push_back(key);
  const std::string what = name.empty() ? "label '" + std::string(label) + "'"
                                        : std::string(name) + " line '" + std::string(label) + "'";
  // A label with a space is quoted, as a shell needs it.
  const bool quote = label.find(' ') != std::string_view::npos;
  // The quotes enclose the whole argument: "Floor Tom" gives 'Floor Tom=VOICE', while "R" gives
  // R=VOICE.
  const std::string map = std::string(quote ? "'" : "") + std::string(label) + "=VOICE" + (quote ? "'" : "");
  d.line_warning(line,
                 what + " has no voice: skipped; map it with --map " + map + " (" + voice_choices() + ")");
}

}  // namespace score::tab
