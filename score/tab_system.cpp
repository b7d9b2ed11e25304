#include "score/tab_system.h"

#include <algorithm>
#include <string>

#include "score/tab.h"

namespace score::tab {

namespace {

// Whether a metre explains a bar of n steps: a whole number of steps a beat,
// or of beats a step.
bool explained(std::size_t n, const meter& m) {
  const auto beats = static_cast<std::size_t>(m.beats);
  return n > 0 && (n % beats == 0 || beats % n == 0);
}

std::string steps_text(std::size_t n) { return std::to_string(n) + (n == 1 ? " step" : " steps"); }

// The step grid of each bar of a pass, line by line, with a warning for a
// line that lacks bars or steps. A bar divides into its own steps when they
// are a whole number a beat (a line in triplets beside one in
// sixteenths); a bar with fewer steps than the system's lacks them at its
// end; one with more divides into its own. Blanks inside a bar group its
// steps unless only counting them as steps gives the system's count.
// Returns the system's step count of each bar (0: no line plays it).
std::vector<std::size_t> line_up(tab_system& sys, diagnostics& d) {
  // Bounded by the limits of one system: lines times bars.
  sys.grid.assign(sys.bars, std::vector<std::size_t>(sys.lines.size(), 0));
  sys.grouped.assign(sys.bars, std::vector<char>(sys.lines.size(), 0));
  std::vector<std::size_t> refs(sys.bars, 0);
  for (std::size_t p = 0; p < sys.bars; ++p) {
    const auto beats = static_cast<std::size_t>(sys.metre[p].beats);
    // The system's step count in this bar: the first line's whose steps
    // fit the beat, else the first line's; lines without blanks in the bar
    // first, as they leave no doubt.
    std::optional<std::size_t> ref;
    std::size_t ref_line = 0;
    for (const bool blank_free : {true, false}) {
      for (std::size_t li = 0; li < sys.lines.size(); ++li) {
        const voiced_line& l = sys.lines[li];
        if (p >= l.played) {
          continue;
        }
        const std::string_view t = played_bar(l, p).text;
        const std::size_t n = steps_in(t, true);
        if (blank_free != (n == steps_in(t))) {
          continue;
        }
        if (!ref || (n % beats == 0 && *ref % beats != 0)) {
          ref = n;
          ref_line = li;
        }
      }
      if (ref) {
        break;
      }
    }
    if (!ref) {
      continue;
    }
    refs[p] = *ref;
    for (std::size_t li = 0; li < sys.lines.size(); ++li) {
      const voiced_line& l = sys.lines[li];
      if (p >= l.played) {
        continue;
      }
      const std::string_view t = played_bar(l, p).text;
      const std::size_t full = steps_in(t);
      const std::size_t tight = steps_in(t, true);
      const bool grouped = full != tight && (tight == *ref || full != *ref);
      sys.grouped[p][li] = grouped ? 1 : 0;
      const std::size_t n = grouped ? tight : full;
      sys.grid[p][li] = n;
      if (n == *ref || n % beats == 0) {
        continue;
      }
      const std::size_t diff = n < *ref ? *ref - n : n - *ref;
      std::string m = "bar " + std::to_string(p + 1);
      m += " has " + std::to_string(n);
      m += " steps where line " + std::to_string(sys.lines[ref_line].number);
      m += " has " + std::to_string(*ref);
      if (n < *ref) {
        sys.grid[p][li] = *ref;
        m += ": it lacks " + steps_text(diff);
        m += ", read as rests at the bar's end";
      } else {
        m += ": " + steps_text(diff);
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
  return refs;
}

// One warning for each bar whose step count differs from the bars beside it
// and that no metre explains (29 steps among bars of 16): a drummer plays it
// as written, its steps dividing the bar, but the tab may hold a slip.
void odd_bars(const tab_system& sys, const std::vector<std::size_t>& refs, diagnostics& d) {
  if (sys.lines.empty()) {
    return;
  }
  const voiced_line& first = sys.lines.front();
  std::vector<char> warned(first.st.bars.size(), 0);  // a bar repeated by signs is named once
  for (std::size_t p = 0; p < refs.size(); ++p) {
    const std::size_t n = refs[p];
    if (n == 0 || explained(n, sys.metre[p])) {
      continue;
    }
    const std::size_t before = p > 0 ? refs[p - 1] : 0;
    const std::size_t after = p + 1 < refs.size() ? refs[p + 1] : 0;
    const std::size_t beside = before != 0 ? before : after;
    if (beside == 0 || n == before || n == after) {
      continue;
    }
    if (p < first.played) {
      const auto b = static_cast<std::size_t>(&played_bar(first, p) - first.st.bars.data());
      if (warned[b] != 0) {
        continue;
      }
      warned[b] = 1;
    }
    d.line_warning(first.number, "bar " + std::to_string(p + 1) + " has " + std::to_string(n) +
                                     " steps where the bar beside it has " + std::to_string(beside) +
                                     ", and no metre explains " + std::to_string(n) + " steps in " +
                                     std::to_string(sys.metre[p].beats) + "/" +
                                     std::to_string(sys.metre[p].unit) + ": played as written, its " +
                                     std::to_string(n) + " steps dividing the bar");
  }
}

// The metre of each bar of a pass: the one in force, then each mark from the
// bar beneath its column on (the columns of the system's first line).
void metre_of_bars(tab_system& sys, const std::vector<kept_line>& lines, const label_book& labels, meter& bar,
                   const std::vector<metre_mark>& marks) {
  const staff first = staff_of(lines.front().text, labels);
  std::vector<std::optional<meter>> at(first.bars.size());
  // Marks in their order go to bars in theirs: a mark drawn a little left of
  // its bar, over the one before, which has a mark already, is its bar's.
  std::size_t next = 0;
  for (const metre_mark& m : marks) {
    std::size_t b = 0;
    while (b < first.bars.size() && first.bars[b].at + first.bars[b].text.size() <= m.column) {
      ++b;
    }
    b = std::max(b, next);
    if (b >= at.size()) {
      break;
    }
    at[b] = m.m;
    next = b + 1;
  }
  sys.metre.assign(sys.bars, bar);
  for (std::size_t p = 0; p < sys.bars; ++p) {
    std::size_t b = p;
    if (!sys.lines.empty() && p < sys.lines.front().played) {
      const voiced_line& l = sys.lines.front();
      b = static_cast<std::size_t>(&played_bar(l, p) - l.st.bars.data());
    }
    if (b < at.size() && at[b]) {
      bar = *at[b];
    }
    sys.metre[p] = bar;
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
                                      label_book& labels, meter& bar, const std::vector<metre_mark>& marks,
                                      diagnostics& d) {
  tab_system sys;
  sys.repeat = given.count;
  std::int64_t repeat_line = given.line;
  std::size_t any_bars = 0;
  std::size_t pass_steps = 0;
  std::vector<staff> staves;
  staves.reserve(lines.size());
  for (const kept_line& k : lines) {
    staves.push_back(staff_of(k.text, labels));
  }
  // Repeat signs on one line ("HH|:x-x-x-x-:|") repeat the same bars of the
  // whole system, as a drummer reads them: the lines without signs take
  // those of the first line that has them.
  const staff* signs = nullptr;
  for (const staff& st : staves) {
    if (st.repeat_to > st.repeat_from) {
      signs = &st;
      break;
    }
  }
  std::int64_t signs_count = 2;
  if (signs != nullptr && signs->repeat && *signs->repeat >= 1 && *signs->repeat <= max_repeat) {
    signs_count = *signs->repeat;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const kept_line& k = lines[i];
    voiced_line l{k.number, &k, staves[i], voice::bd, false};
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
    if (!section && signs != nullptr && l.st.bars.size() >= signs->repeat_to) {
      l.st.repeat_from = signs->repeat_from;
      l.st.repeat_to = signs->repeat_to;
      l.section = signs_count;
    }
    const std::size_t len = l.st.repeat_to - l.st.repeat_from;
    l.played = l.st.bars.size() + len * static_cast<std::size_t>(l.section - 1);
    // Repeat signs unroll into a pass: bounded, so that the grid and the
    // placing of a pass stay bounded too.
    std::size_t steps = 0;
    bool dots = false;
    bool dashes = false;
    for (std::size_t p = 0; p < l.st.bars.size(); ++p) {
      const std::string_view t = l.st.bars[p].text;
      const bool in_section = p >= l.st.repeat_from && p < l.st.repeat_to;
      steps += steps_in(t) * (in_section ? static_cast<std::size_t>(l.section) : 1);
      dots = dots || t.find('.') != std::string_view::npos;
      dashes = dashes || t.find('-') != std::string_view::npos;
    }
    // "x..x..x." uses dots for rests; beside dashes a dot is a quiet hit.
    l.dashes = dashes;
    l.dot_rest = dots && !dashes;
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
  bool dashed = false;
  for (const voiced_line& l : sys.lines) {
    bars = std::max(bars, l.played);
    dashed = dashed || l.dashes;
  }
  for (const voiced_line& l : sys.lines) {
    if (dashed && l.dot_rest && sys.dots_beside_dashes == 0) {
      sys.dots_beside_dashes = l.number;
    }
  }
  sys.bars = sys.lines.empty() ? any_bars : bars;
  metre_of_bars(sys, lines, labels, bar, marks);
  const std::vector<std::size_t> refs = line_up(sys, d);
  odd_bars(sys, refs, d);
  return sys;
}

}  // namespace score::tab
