#include "app/check_suggest.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "app/check_wording.h"
#include "app/commands.h"

namespace app {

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

// Edits (insert, delete, substitute, swap two neighbours) that turn a into b.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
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
  // Longer names are never within two edits of a command name, and their
  // table would cost the square of their length.
  constexpr std::size_t max_edits = 2;
  constexpr std::size_t longest_name = 5;
  if (low.size() > longest_name + max_edits) {
    return "";
  }
  std::vector<std::string_view> names;
  for (const voice& v : voice_list) {
    names.push_back(v.name);
  }
  names.push_back(len_name);
  std::size_t best = max_edits + 1;
  std::size_t best_tie = 0;
  std::vector<std::string_view> picks;
  for (std::string_view n : names) {
    const std::size_t d = edit_distance(low, n);
    const std::size_t tie = std::min(d, 1 + edit_distance("s_" + low, n));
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

}  // namespace app
