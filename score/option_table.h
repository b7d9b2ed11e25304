// The programs' options as a table, one row each, that the reading of the
// arguments, the help (cli/options.h) and the setting of an option by name
// (the library) are made from, so that an option, its value's setter and its
// help line are written once. Target is what the options fill (the
// importer's options, the exporter's request, drumwav-check's grid).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace score {

// An option's value as given on the command line.
struct given {
  std::string_view name;   // "--bpm"
  std::string_view value;  // "120"

  // "--bpm: bad value '0' (why)"
  std::string bad(std::string_view why) const {
    return std::string(name) + ": bad value '" + std::string(value) + "' (" + std::string(why) + ")";
  }
};

// One line of the help: the usage in a column of its own, then the text,
// which may run over several lines.
struct help_line {
  std::string_view usage;
  std::string_view text;
};

template <class Target>
struct option_row {
  std::string_view name;   // "--bpm"
  std::string_view alias;  // another spelling ("-h"), or empty
  // An option with a value (as "--bpm 120" or "--bpm=120") has a setter that
  // returns the message of a bad value, or nothing; one without has the text
  // it prints before the program ends, or is a switch that turns something on.
  std::string (*set)(Target& t, const given& g);
  std::string (*print)(std::string_view version);
  std::array<help_line, 2> help;  // the second line is seldom used
  void (*turn_on)(Target& t);

  bool takes_value() const { return set != nullptr; }
};

template <class Target>
constexpr option_row<Target> with_value(std::string_view name, std::string (*set)(Target&, const given&),
                                        help_line help, help_line more = {}) {
  return {name, {}, set, nullptr, {help, more}, nullptr};
}

template <class Target>
constexpr option_row<Target> printing(std::string_view name, std::string_view alias,
                                      std::string (*print)(std::string_view), help_line help) {
  return {name, alias, nullptr, print, {help, {}}, nullptr};
}

template <class Target>
constexpr option_row<Target> switching(std::string_view name, void (*turn_on)(Target&), help_line help) {
  return {name, {}, nullptr, nullptr, {help, {}}, turn_on};
}

// The row of an option written name (or its alias), or nullptr.
template <class Target, std::size_t N>
const option_row<Target>* find_option(const std::array<option_row<Target>, N>& table, std::string_view name) {
  for (const option_row<Target>& row : table) {
    if (row.name == name || (!row.alias.empty() && row.alias == name)) {
      return &row;
    }
  }
  return nullptr;
}

// The option named name, written as the command line writes it ("--bpm")
// or bare ("bpm"), set in target from value through its row; the message
// spells the option as spelled (empty: as name). Returns the message of a
// bad value or of an unknown option, empty when set. Only the rows from
// first on are looked at (0: all of them).
template <class Target, std::size_t N>
std::string set_by_name(const std::array<option_row<Target>, N>& table, std::size_t first, Target& target,
                        std::string_view name, std::string_view value, std::string_view spelled) {
  const std::string_view bare = name.starts_with("--") ? name.substr(2) : name;
  const std::string_view shown = spelled.empty() ? name : spelled;
  for (std::size_t k = first; k < N; ++k) {
    const option_row<Target>& row = table[k];
    if (row.takes_value() && row.name.starts_with("--") && row.name.substr(2) == bare) {
      return row.set(target, {shown, value});
    }
  }
  return "unknown option " + std::string(shown);
}

// The rows of a, then those of b: a library's rows with a value and a
// program's own (--help, --version) as one table.
template <class Target, std::size_t N, std::size_t M>
constexpr std::array<option_row<Target>, N + M> joined(const std::array<option_row<Target>, N>& a,
                                                       const std::array<option_row<Target>, M>& b) {
  std::array<option_row<Target>, N + M> t{};
  std::copy(a.begin(), a.end(), t.begin());
  std::copy(b.begin(), b.end(), t.begin() + N);
  return t;
}

}  // namespace score
