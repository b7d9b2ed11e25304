/*
 * Renders a script's voices exactly into a buffer of 64-bit sums, then scans it for the largest
 * magnitude and the samples beyond the 16-bit range. Two routes lead there. exact_peak reads the
 * text line by line and obeys each length line as it comes. read_voice_script accepts a stricter
 * form and turns it into a list, which voice_peak can render again and again. voice_peak keeps its
 * buffers between calls and counts on finding them all 0, so whatever a call writes there must be
 * zeroed again.
 */
#include "check/peak.h"

#include <algorithm>
#include <memory>
#include <span>

#include "check/exact_mix.h"
#include "script/commands.h"
#include "script/lines.h"
#include "synth/bit_cast.h"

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
      // A failed read gives zeros, whatever was mixed before it.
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
      // mix_end is not lowered here, because values past a shorter length stay in the buffer. If
      // voices reached 5000 and the length becomes 3000, only 0 to 2999 are cleared; a later
      // length of 8000 still clears up to 5000.
      std::fill_n(mix.data(), std::min<std::int64_t>(x.steps(), mix_end), 0);
      continue;
    }
    // c is used without a test: classify_line and find_command must agree on what a command name
    // is.
    const script::command* c = script::find_command(l.name);
    const exact_render::range w = x.render(c->voice, script::ms_to_samples(l.nums.v[0]),
                                           script::ms_to_samples(l.nums.v[1]), l.nums.v[2]);
    std::int64_t* values = x.values();
    for (std::int64_t k = w.lo; k < w.hi; ++k) {
      mix.data()[k] += values[k];
      // Set back to 0, so that nothing of this voice is left for the next one's range to pick up.
      values[k] = 0;
    }
    mix_end = std::max(mix_end, w.hi);
  }
  mix_peak p;
  for (std::int64_t k = 0; k < x.steps(); ++k) {
    const std::int64_t v = mix.data()[k];
    p.peak = std::max(p.peak, v < 0 ? -v : v);
    // The peak alone cannot tell a wrap: -32768 and 32768 both give a peak of 32768, but only the
    // second is counted.
    p.wrapped += v < synth::sample_min || v > synth::sample_max ? 1 : 0;
  }
  return p;
}

// Strict on purpose of order: every line must be a command, the first a length and the rest
// voices, so even a skippable line gives nothing. A length with no voices after it is accepted.
std::optional<voice_script> read_voice_script(std::string_view script) {
  const auto in = std::make_unique<script::line_reader>(
      std::span(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()));
  voice_script s;
  bool first = true;
  for (;;) {
    const script::line_reader::status st = in->next();
    if (st == script::line_reader::status::end) {
      break;
    }
    if (st != script::line_reader::status::line) {
      return std::nullopt;
    }
    const script::line_class l = script::classify_line(in->text());
    if (l.what != script::line_class::kind::command) {
      return std::nullopt;
    }
    if (l.name == script::len_name) {
      if (!first) {
        return std::nullopt;
      }
      s.steps = script::len_samples(l.nums.v[0]);
    } else {
      if (first) {
        return std::nullopt;
      }
      const script::command* c = script::find_command(l.name);
      s.voices.push_back(
          {c->voice, script::ms_to_samples(l.nums.v[0]), script::ms_to_samples(l.nums.v[1]), l.nums.v[2]});
    }
    first = false;
  }
  // No line was read at all, so there is no length.
  if (first) {
    return std::nullopt;
  }
  return s;
}

mix_peak voice_peak::operator()(const voice_script& s) {
  // Each voice is rendered shifted by `shift` samples, so that the output's
  // end falls on the buffer's: the renderer computes none of a voice's
  // values beyond it (it only skips their noise), and those add nothing to
  // the output of a script whose length is set before its voices.
  const std::int64_t steps = std::clamp<std::int64_t>(s.steps, 0, synth::capacity);
  // If the output is 1000 samples shorter than the buffer, shift is 1000 and a voice at 200 is
  // rendered at 1200.
  const std::int64_t shift = synth::capacity - steps;
  const auto shifted = [&](std::int32_t start) {
    // A start at or past the output's end is pinned to the buffer's end; any other start lands
    // below it, so the sum fits 32 bits.
    return static_cast<std::int32_t>(start >= steps ? synth::capacity : start + shift);
  };
  synth::exact_buffer mix{mix_.data()};
  // Bass drums that start together, as many as a chord holds, wait in
  // drums_ as sets of the same length and amplitude; the set is rendered
  // once and added count times.
  const auto flush = [&] {
    synth::exact_buffer one{one_.data()};
    std::uint64_t no_noise = 0;  // the bass drum draws none
    for (std::size_t j = 0; j < drum_sets_; ++j) {
      const drum_set& d = drums_[j];
      one.clear_range();
      synth::add_exact(x_.caches(), synth::voice::bd, no_noise, one, shifted(d.start), d.length, d.ampl);
      std::int64_t* values = one_.data();
      for (std::int64_t k = one.lo; k < one.hi; ++k) {
        mix_.data()[k] += d.count * values[k];
        values[k] = 0;
      }
      // The loop above adds to mix_ directly, so mix must be told the range: the final scan and
      // the clearing go by mix.lo and mix.hi.
      mix.touch(one.lo, one.hi);
    }
    drum_sets_ = 0;
  };
  std::uint64_t noise = 0;
  for (const script_voice& v : s.voices) {
    // The other voices share one noise state and must be rendered in script order. A drum can wait
    // past them, since it leaves that state alone and sums do not depend on order.
    if (v.v != synth::voice::bd) {
      synth::add_exact(x_.caches(), v.v, noise, mix, shifted(v.start), v.length, v.ampl);
      continue;
    }
    // Waiting sets all have the same start, so the first one speaks for all and the search below
    // need not compare starts.
    if (drum_sets_ > 0 && drums_[0].start != v.start) {
      flush();
    }
    const auto same = std::find_if(
        drums_.begin(), drums_.begin() + static_cast<std::ptrdiff_t>(drum_sets_), [&](const drum_set& d) {
          return d.length == v.length &&
                 synth::bit_cast<std::uint32_t>(d.ampl) == synth::bit_cast<std::uint32_t>(v.ampl);
        });
    if (same != drums_.begin() + static_cast<std::ptrdiff_t>(drum_sets_)) {
      ++same->count;
      continue;
    }
    // A set that comes back after this flush is rendered again, which costs time but gives the
    // same sum.
    if (drum_sets_ == max_drum_sets) {
      flush();
    }
    drums_[drum_sets_++] = {v.start, v.length, v.ampl, 1};
  }
  flush();
  mix_peak p;
  std::int64_t* values = mix_.data();
  // Values below shift lie before the output's start and are not counted.
  for (std::int64_t k = std::max(mix.lo, shift); k < mix.hi; ++k) {
    const std::int64_t v = values[k];
    p.peak = std::max(p.peak, v < 0 ? -v : v);
    p.wrapped += v < synth::sample_min || v > synth::sample_max ? 1 : 0;
  }
  // Clears the part below shift too. The min makes the range empty when lo lies above hi.
  std::fill(values + std::min(mix.lo, mix.hi), values + mix.hi, 0);
  return p;
}

}  // namespace check
