#include "check/suggest.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "check/wording.h"
#include "script/commands.h"

namespace check {

namespace {

using wording::quoted;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

// The names musicians type for the voices, in lower case, and the command
// each means. A plain "hat" is the closed one, the hat a pattern mostly plays.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> drummer_words = {{
    {"kick", "s_bd"},
    {"bass", "s_bd"},
    {"bd", "s_bd"},
    {"snare", "s_sd"},
    {"sd", "s_sd"},
    {"hat", "s_hhc"},
    {"hihat", "s_hhc"},
    {"hh", "s_hhc"},
    {"closed", "s_hhc"},
    {"open", "s_hho"},
    {"oh", "s_hho"},
}};

// Names longer than this are never within max_edits of a command name.
constexpr std::size_t max_edits = 2;
constexpr std::size_t longest_name = 5;                                 // "s_hhc"
constexpr std::size_t longest_compared = longest_name + max_edits + 2;  // with an "s_" put in front

// Edits (insert, delete, substitute, swap two neighbours) that turn a into b,
// both at most longest_compared characters: a table on the stack.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::array<std::array<std::size_t, longest_compared + 1>, longest_compared + 1> d{};
  for (std::size_t i = 0; i <= a.size(); ++i) {
    d[i][0] = i;
  }
  for (std::size_t j = 0; j <= b.size(); ++j) {
    d[0][j] = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

// Among the command names within two edits, the closest win. A tie is broken
// in favour of the name that the missing "s_" prefix explains.
std::string suggestion(std::string_view name) {
  const std::string low = lower(name);
  for (const auto& [word, command] : drummer_words) {
    if (low == word) {
      return "; did you mean " + quoted(command) + "?";
    }
  }
  if (low.size() > longest_name + max_edits) {
    return "";
  }
  const std::string prefixed = "s_" + low;
  std::array<std::string_view, script::commands.size() + 1> names{};
  for (std::size_t k = 0; k < script::commands.size(); ++k) {
    names[k] = script::commands[synth::all_voices[k]].name;
  }
  names.back() = script::len_name;
  std::size_t best = max_edits + 1;
  std::size_t best_tie = 0;
  std::vector<std::string_view> picks;
  for (std::string_view n : names) {
    const std::size_t d = edit_distance(low, n);
    const std::size_t tie = std::min(d, 1 + edit_distance(prefixed, n));
    if (d > max_edits) {
      continue;
    }
    if (d < best || (d == best && tie < best_tie)) {
      best = d;
      best_tie = tie;
      picks.clear();
    }
    if (d == best && tie == best_tie) {
      picks.push_back(n);
    }
  }
  if (picks.empty()) {
    return "";
  }
  std::string out = "; did you mean ";
  for (std::size_t k = 0; k < picks.size(); ++k) {
    out += (k > 0 ? " or " : "") + quoted(picks[k]);
  }
  out += "?";
  if (best == 0) {
    out += " (case matters)";
  }
  return out;
}

}  // namespace check
