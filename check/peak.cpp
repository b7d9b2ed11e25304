#include "check/peak.h"

#include <algorithm>
#include <memory>
#include <span>

#include "check/exact_mix.h"
#include "script/commands.h"

namespace check {

mix_peak exact_peak(std::string_view script) {
  const auto in = std::make_unique<script::line_reader>(
      std::span(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()));
  exact_render x;
  zeroed_buffer mix;
  std::int64_t mix_end = 0;  // one past the last position a voice has written
  for (;;) {
    const script::line_reader::status s = in->next();
    if (s != script::line_reader::status::line) {
      if (s == script::line_reader::status::error) {
        return {};
      }
      break;
    }
    const script::line_class l = script::classify_line(in->text());
    if (l.what == script::line_class::kind::no_space) {
      return {};
    }
    if (l.what != script::line_class::kind::command) {
      continue;
    }
    if (l.name == script::len_name) {
      x.len(l.nums.v[0]);
      std::fill_n(mix.data(), std::min<std::int64_t>(x.steps(), mix_end), 0);
      continue;
    }
    const script::command* c = script::find_command(l.name);
    const exact_render::range w = x.render(c->voice, script::ms_to_samples(l.nums.v[0]),
                                           script::ms_to_samples(l.nums.v[1]), l.nums.v[2]);
    std::int64_t* values = x.values();
    for (std::int64_t k = w.lo; k < w.hi; ++k) {
      mix.data()[k] += values[k];
      values[k] = 0;
    }
    mix_end = std::max(mix_end, w.hi);
  }
  mix_peak p;
  for (std::int64_t k = 0; k < x.steps(); ++k) {
    const std::int64_t v = mix.data()[k];
    p.peak = std::max(p.peak, v < 0 ? -v : v);
    p.wrapped += v < synth::sample_min || v > synth::sample_max ? 1 : 0;
  }
  return p;
}

}  // namespace check
