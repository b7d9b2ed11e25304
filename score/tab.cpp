#include "score/tab.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "score/tab_labels.h"
#include "score/tab_reader.h"
#include "score/tab_staff.h"
#include "score/tab_text.h"

namespace score {

namespace {

// Splits the input into lines: a line ends at LF, CR LF or a CR alone; a
// line longer than max_line_bytes is cut (too_long) and its rest skipped.
// Calls f(number, text, too_long) until it returns false. Returns false if
// the input could not be read (reported). binary is set when a NUL is seen.
template <class F>
bool for_each_line(const byte_source& src, diagnostics& d, bool& binary, F f) {
  cursor in(src, 0, src.size());
  std::string line;
  bool too_long = false;
  bool after_cr = false;  // the last byte ended a line with a CR: an LF next is its pair
  std::int64_t number = 1;
  bool go = true;
  for (std::span<const std::uint8_t> block = in.take_block(); go && !block.empty(); block = in.take_block()) {
    const char* p = reinterpret_cast<const char*>(block.data());
    const char* const e = p + block.size();
    if (after_cr && p < e && *p == '\n') {
      ++p;
    }
    after_cr = false;
    while (go && p < e) {
      const char* stop = p;
      while (stop < e && *stop != '\n' && *stop != '\r') {
        binary = binary || *stop == '\0';
        ++stop;
      }
      const std::size_t room = max_line_bytes - line.size();
      const auto n = static_cast<std::size_t>(stop - p);
      line.append(p, std::min(n, room));
      too_long = too_long || n > room;
      p = stop;
      if (p < e) {
        go = f(number++, std::string_view(line), too_long);
        line.clear();
        too_long = false;
        const bool cr = *p == '\r';
        ++p;
        if (cr && p < e && *p == '\n') {
          ++p;
        } else if (cr && p == e) {
          after_cr = true;
        }
      }
    }
  }
  if (in.failed()) {
    d.read_failed(in.error_number());
    return false;
  }
  if (go && (!line.empty() || too_long)) {
    go = f(number, std::string_view(line), too_long);
  }
  return go;
}

}  // namespace

namespace {

// One line read as a legend, if it is one: the labels it names, the marks it
// explains. A mark drumwav has no equivalent of gets one warning.
void read_legend(std::string_view text, std::int64_t number, tab::legend_set& set, diagnostics& d) {
  std::vector<tab::legend_entry> entries = tab::parse_legend_line(text);
  if (entries.empty()) {
    if (const std::optional<tab::legend_entry> g = tab::parse_legend_staff(text)) {
      entries.push_back(*g);
    }
  }
  for (const tab::legend_entry& g : entries) {
    if (set.labels.size() >= max_legends) {
      return;
    }
    // A mark's legend: one character ("X : ACCENT"), or two small letters
    // that are no usual label ("cg : crash grab"), naming a way to play
    // or nothing drumwav knows.
    const tab::resolved usual = tab::builtin(tab::normalized(g.label));
    const bool known = usual.v || !usual.instrument.empty();
    const std::optional<tab::resolved> named = tab::legend_name(g.name);
    const bool single = g.label.size() == 1;
    const bool pair =
        g.label.size() == 2 && !known &&
        std::all_of(g.label.begin(), g.label.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    const bool technique = tab::mark_meaning(g.name) || tab::names_technique(g.name);
    if (!(single || pair) || !(technique || (!named && !known))) {
      if (named) {
        set.labels.push_back({tab::label_key(g.label), *named});
      }
      continue;
    }
    const std::optional<char> m = tab::mark_meaning(g.name);
    const char c = g.label[0];
    const std::string what = "the legend's mark '" + std::string(g.label) + "' (" + std::string(g.name) + ")";
    if (single && m) {
      // Read as the mark it names; a mark that already means that is left be.
      if (*m != c) {
        set.marks[static_cast<unsigned char>(c)] = *m;
      }
    } else if (single) {
      set.marks[static_cast<unsigned char>(c)] = 'x';
      d.line_warning(number, what + " is no mark drumwav plays: read as a plain hit");
    } else {
      d.line_warning(number, what +
                                 " is no mark drumwav plays; a step holds one character, so each of "
                                 "its characters is read as a mark of its own");
    }
  }
}

}  // namespace

std::int64_t read_tab(const byte_source& src, const options& o, diagnostics& d, hit_list& hits) {
  // First the legends, wherever they stand: "B - Bass Drum" names what the
  // label B plays for every line of the tab.
  tab::legend_set legends;
  bool binary = false;
  const bool read = for_each_line(src, d, binary, [&](std::int64_t number, std::string_view text, bool) {
    read_legend(text, number, legends, d);
    return true;
  });
  if (!read) {
    return 0;
  }
  tab::tab_reader r(o, d, hits, std::move(legends));
  if (src.size() > 0) {
    r.saw_bytes();
  }
  if (!for_each_line(src, d, binary, [&](std::int64_t number, std::string_view text, bool too_long) {
        return r.line(number, text, too_long);
      })) {
    return 0;
  }
  const std::optional<exact_ms> end = r.end(binary);
  if (!end) {
    return 0;
  }
  const exact_ms rel = hits.relative(*end);
  if (rel.num <= 0) {
    return 0;
  }
  return std::min(sample_floor(rel), window_samples);
}

}  // namespace score
