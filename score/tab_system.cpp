#include "score/tab_system.h"

#include <algorithm>
#include <string>

#include "score/tab.h"

namespace score::tab {

namespace {

// The step grid of each bar of a pass, line by line, with a warning for a
// line that lacks bars or steps. A bar divides into its own steps when they
// are a whole number a beat (a line in triplets beside one in
// sixteenths); a bar with fewer steps than the system's lacks them at its
// end; one with more divides into its own.
void line_up(tab_system& sys, int beats, diagnostics& d) {
  // Bounded by the limits of one system: lines times bars.
  sys.grid.assign(sys.bars, std::vector<std::size_t>(sys.lines.size(), 0));
  for (std::size_t p = 0; p < sys.bars; ++p) {
    // The system's step count in this bar: the first line's whose steps
    // fit the beat, else the first line's.
    std::optional<std::size_t> ref;
    std::size_t ref_line = 0;
    for (std::size_t li = 0; li < sys.lines.size(); ++li) {
      const voiced_line& l = sys.lines[li];
      if (p >= l.played) {
        continue;
      }
      const std::size_t n = steps_in(played_bar(l, p).text);
      if (!ref || (n % static_cast<std::size_t>(beats) == 0 && *ref % static_cast<std::size_t>(beats) != 0)) {
        ref = n;
        ref_line = li;
      }
    }
    for (std::size_t li = 0; li < sys.lines.size(); ++li) {
      const voiced_line& l = sys.lines[li];
      if (p >= l.played) {
        continue;
      }
      const std::size_t n = steps_in(played_bar(l, p).text);
      sys.grid[p][li] = n;
      if (n == *ref || n % static_cast<std::size_t>(beats) == 0) {
        continue;
      }
      const std::size_t diff = n < *ref ? *ref - n : n - *ref;
      const std::string steps = std::to_string(diff) + (diff == 1 ? " step" : " steps");
      std::string m = "bar " + std::to_string(p + 1);
      m += " has " + std::to_string(n);
      m += " steps where line " + std::to_string(sys.lines[ref_line].number);
      m += " has " + std::to_string(*ref);
      if (n < *ref) {
        sys.grid[p][li] = *ref;
        m += ": it lacks " + steps;
        m += ", read as rests at the bar's end";
      } else {
        m += ": " + steps;
        m += " more; the bar is divided into its own " + std::to_string(n);
        m += " steps";
      }
      d.line_warning(l.number, m);
    }
  }
  for (const voiced_line& l : sys.lines) {
    if (l.played < sys.bars) {
      const std::size_t lack = sys.bars - l.played;
      d.line_warning(l.number, "has " + std::to_string(l.played) + (l.played == 1 ? " bar" : " bars") +
                                   " where its system has " + std::to_string(sys.bars) + ": it lacks " +
                                   std::to_string(lack) + (lack == 1 ? " bar" : " bars") + ", read as rests");
    }
  }
}

}  // namespace

staff staff_of(const std::string& text, const label_book& labels) { return *parse_staff(text, labels); }

const bar& played_bar(const voiced_line& l, std::size_t p) {
  const std::size_t from = l.st.repeat_from;
  const std::size_t len = l.st.repeat_to - from;
  if (len == 0 || p < from) {
    return l.st.bars[p];
  }
  const std::size_t in_section = p - from;
  if (in_section < len * static_cast<std::size_t>(l.section)) {
    return l.st.bars[from + in_section % len];
  }
  return l.st.bars[p - len * static_cast<std::size_t>(l.section - 1)];
}

std::optional<tab_system> read_system(const std::vector<kept_line>& lines, given_repeat given,
                                      label_book& labels, int beats, diagnostics& d) {
  tab_system sys;
  sys.repeat = given.count;
  std::int64_t repeat_line = given.line;
  std::size_t any_bars = 0;
  std::size_t pass_steps = 0;
  for (const kept_line& k : lines) {
    voiced_line l{k.number, &k, staff_of(k.text, labels), voice::bd, false};
    const bool section = l.st.repeat_to > l.st.repeat_from;
    if (l.st.repeat) {
      const std::int64_t r = *l.st.repeat;
      if (r < 1 || r > max_repeat) {
        d.line_error(k.number, "repeat count out of range (x1 to x" + std::to_string(max_repeat) + ")");
        return std::nullopt;
      }
      if (section) {
        l.section = r;  // "|: ... :| x3": the bars between the signs, three times
      } else if (repeat_line != 0 && r != sys.repeat) {
        d.line_error(k.number, "repeats its system x" + std::to_string(r) + " but line " +
                                   std::to_string(repeat_line) + " says x" + std::to_string(sys.repeat));
        return std::nullopt;
      } else {
        sys.repeat = r;
        repeat_line = k.number;
      }
    } else if (section) {
      l.section = 2;
    }
    const std::size_t len = l.st.repeat_to - l.st.repeat_from;
    l.played = l.st.bars.size() + len * static_cast<std::size_t>(l.section - 1);
    // Repeat signs unroll into a pass: bounded, so that the grid and the
    // placing of a pass stay bounded too.
    std::size_t steps = 0;
    for (std::size_t p = 0; p < l.st.bars.size(); ++p) {
      const bool in_section = p >= l.st.repeat_from && p < l.st.repeat_to;
      steps += steps_in(l.st.bars[p].text) * (in_section ? static_cast<std::size_t>(l.section) : 1);
    }
    pass_steps += steps;
    if (l.played > max_pass_bars || pass_steps > max_pass_steps) {
      d.line_error(k.number, "a system of more than " + std::to_string(max_pass_bars) + " bars or " +
                                 std::to_string(max_pass_steps) + " steps a pass, its repeat signs unrolled");
      return std::nullopt;
    }
    any_bars = std::max(any_bars, l.played);
    const resolved r = labels.resolve(l.st.label);
    if (!r.v) {
      labels.unvoiced_warning(d, k.number, l.st.label, r.instrument);
      continue;
    }
    l.v = *r.v;
    l.foot = r.foot;
    sys.lines.push_back(std::move(l));
  }
  std::size_t bars = 0;
  for (const voiced_line& l : sys.lines) {
    bars = std::max(bars, l.played);
  }
  sys.bars = sys.lines.empty() ? any_bars : bars;
  line_up(sys, beats, d);
  return sys;
}

}  // namespace score::tab
