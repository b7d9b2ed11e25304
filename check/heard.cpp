#include "check/heard.h"

#include <algorithm>
#include <memory>

#include "check/exact_mix.h"

namespace check {

reach reach_of(const script::hit& h, std::int64_t first_sound, std::int32_t steps) {
  const std::int64_t end = std::int64_t{h.start} + h.length;  // one past its last sample
  if (h.length <= 0) {
    return reach::no_samples;
  }
  if (h.start >= synth::capacity || h.start >= steps || end <= 0) {
    return reach::outside;
  }
  if (first_sound < 0 || first_sound >= steps) {
    return reach::silent;
  }
  return reach::heard;
}

namespace {

// A hit with samples that a later "len" may still clear, and how it stood
// where it was read.
struct pending {
  script::hit h;
  reach r;
};

// The first position in [lo, hi) whose value is not 0, -1 if none; leaves
// every value there 0 again.
std::int64_t first_nonzero_and_clear(std::int64_t* values, exact_render::range w) {
  std::int64_t first = -1;
  for (std::int64_t k = w.lo; k < w.hi; ++k) {
    if (values[k] != 0) {
      if (first < 0) {
        first = k;
      }
      values[k] = 0;
    }
  }
  return first;
}

}  // namespace

heard heard_hits(script::line_reader& in) {
  heard out;
  exact_render x;
  // Every hit with samples since the start that no "len" has cleared yet;
  // those read since the last "len" are judged where they stand.
  std::vector<pending> kept;
  std::size_t segment = 0;  // index in kept of the first hit since the last "len"
  for (;;) {
    const script::line_reader::status s = in.next();
    if (s == script::line_reader::status::error) {
      out.result = script::outcome::read_error;
      out.hits.clear();
      return out;
    }
    if (s == script::line_reader::status::end) {
      break;
    }
    const script::line_class l = script::classify_line(in.text());
    if (l.what == script::line_class::kind::no_space) {
      out.result = script::outcome::data_missing;
      out.stop_line = in.line_number();
      out.hits.clear();
      return out;
    }
    if (l.what != script::line_class::kind::command) {
      continue;
    }
    if (l.name == script::len_name) {
      x.len(l.nums.v[0]);
      const std::int64_t S = x.steps();
      // This "len" zeroes every hit that lay in its output.
      const auto still = std::stable_partition(kept.begin(), kept.end(), [S](const pending& p) {
        return !(p.h.start < S && std::int64_t{p.h.start} + p.h.length > 0);
      });
      out.cleared += kept.end() - still;
      kept.erase(still, kept.end());
      segment = kept.size();
      continue;
    }
    const script::command* c = script::find_command(l.name);
    const script::hit h{c->voice, script::ms_to_samples(l.nums.v[0]), script::ms_to_samples(l.nums.v[1]),
                        l.nums.v[2], in.line_number()};
    const std::int64_t first =
        first_nonzero_and_clear(x.values(), x.render(h.voice, h.start, h.length, h.ampl));
    const reach r = reach_of(h, first, x.steps());
    if (r == reach::no_samples) {
      ++out.empty;
    } else {
      kept.push_back({h, r});
    }
  }
  out.steps = x.steps();
  // Those before the last "len" that it did not clear lie outside the file.
  out.beyond += static_cast<std::int64_t>(segment);
  for (std::size_t k = segment; k < kept.size(); ++k) {
    switch (kept[k].r) {
      case reach::heard:
        out.hits.push_back(kept[k].h);
        break;
      case reach::silent:
        ++out.silent;
        break;
      case reach::outside:
      case reach::no_samples:
        ++out.beyond;
        break;
    }
  }
  return out;
}

heard heard_hits(std::span<const std::uint8_t> script) {
  // The reader's buffers are large: off the stack.
  const auto in = std::make_unique<script::line_reader>(script);
  return heard_hits(*in);
}

}  // namespace check
