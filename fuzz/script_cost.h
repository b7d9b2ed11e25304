// What a script costs to render and to check against the oracles, found by a
// dry run of the script reader whose renderers only count: the fuzz targets
// leave out the inputs that would only be slow.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>

#include "script/commands.h"
#include "script/lines.h"
#include "synth/state.h"

namespace fuzz_support {

struct script_cost {
  std::int64_t in_buffer = 0;  // samples the program computes
  std::int64_t all = 0;        // samples the straightforward renderer goes through
  std::int64_t draws = 0;      // noise values the one-by-one oracle draws
};

inline script_cost counted;

// extra_draws: noise values drawn beyond one per sample (-1: none at all).
template <int extra_draws>
void count(synth::render_state& /*r*/, std::int32_t start, std::int32_t length, double) {
  if (length <= 0) {
    return;
  }
  const std::int64_t lo = std::max<std::int64_t>(start, 0);
  const std::int64_t hi = std::min<std::int64_t>(std::int64_t{start} + length, synth::capacity);
  counted.in_buffer += std::max<std::int64_t>(hi - lo, 0);
  counted.all += std::int64_t{length} + 1;
  counted.draws += extra_draws < 0 ? 0 : std::int64_t{length} + extra_draws;
}

inline const script::command_table counting =
    script::with_renderers({{{count<-1>, count<0>, count<0>, count<1>}}});

// The cost of the script in bytes, read as drumwav reads it (to the line that
// stops it).
inline script_cost cost_of(std::span<const std::uint8_t> bytes) {
  counted = {};
  // The counting table renders nothing: the state is only passed along.
  static const synth::state_ptr unused = synth::make_render_state();
  const auto in = std::make_unique<script::line_reader>(bytes);
  script::read_com(*unused, *in, counting);
  return counted;
}

}  // namespace fuzz_support
