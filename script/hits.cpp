/*
 * Replays a script without rendering it, gathering its voice commands as hits, pruning them at
 * each len and, once the input ends, against the final length.
 */
#include "script/hits.h"

#include <algorithm>

namespace script {

namespace {

// A "len" of count samples zeroes every first sample below it.
void clear_below(heard& h, std::int32_t count) {
  const auto kept =
      std::remove_if(h.hits.begin(), h.hits.end(), [count](const hit& x) { return x.start < count; });
  // Counted before the erase, which invalidates kept.
  h.cleared += h.hits.end() - kept;
  h.hits.erase(kept, h.hits.end());
}

}  // namespace

heard heard_hits(line_reader& in) {
  heard h;
  for (;;) {
    const line_reader::status s = in.next();
    if (s == line_reader::status::error) {
      h.result = outcome::read_error;
      return h;
    }
    if (s == line_reader::status::end) {
      break;
    }
    const line_class l = classify_line(in.text());
    if (l.what == line_class::kind::no_space) {
      h.result = outcome::data_missing;
      h.stop_line = in.line_number();
      // A read error returns the hits gathered so far; a missing space discards them.
      h.hits.clear();
      return h;
    }
    if (l.what != line_class::kind::command) {
      continue;
    }
    const float start_ms = l.nums.v[0];
    if (l.name == len_name) {
      h.steps = len_samples(start_ms);
      clear_below(h, h.steps);
      continue;
    }
    const voice* v = find_voice(l.name);
    const hit x{
        in.line_number(), v->kind,    ms_to_samples(start_ms), ms_to_samples(l.nums.v[1]), l.nums.v[2],
        start_ms,         l.nums.v[1]};
    // Truncation can leave no samples: 0.02 ms is 0.882 samples, hence 0.
    if (x.length <= 0) {
      ++h.empty;
    } else {
      h.hits.push_back(x);
    }
  }
  // No hit read before the last len survives: if that is len 400 (17640 samples), one at 300 ms
  // was cleared by it and one at 500 ms (22050) is dropped here.
  const auto kept = std::remove_if(h.hits.begin(), h.hits.end(),
                                   [&](const hit& x) { return x.start < 0 || x.start >= h.steps; });
  h.beyond += h.hits.end() - kept;
  h.hits.erase(kept, h.hits.end());
  return h;
}

}  // namespace script
