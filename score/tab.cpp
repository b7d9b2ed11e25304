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

std::int64_t read_tab(const byte_source& src, const options& o, diagnostics& d, hit_list& hits) {
  // First the legends, wherever they stand: "B - Bass Drum" names what the
  // label B plays for every line of the tab.
  std::vector<tab::legend> legends;
  bool binary = false;
  const bool read = for_each_line(src, d, binary, [&](std::int64_t, std::string_view text, bool) {
    const auto g = tab::parse_legend_line(text);
    if (g && legends.size() < max_legends) {
      if (const std::optional<tab::resolved> r = tab::legend_name(g->second)) {
        legends.push_back({tab::normalized(g->first), *r});
      }
    }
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
