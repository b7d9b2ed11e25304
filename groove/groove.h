// drumwav-groove's generator: a drumwav script of a few bars in a named
// style (groove/styles.h), varied by a seed: which of the style's chancy
// hits play, ghost notes, fills at the ends of phrases, open hi-hat lifts,
// and timing and loudness moved within the bounds asked for. Only integer
// arithmetic chooses, and every number is written in a fixed format, so a
// seed and options give the same bytes on every platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "groove/styles.h"
#include "score/hits.h"

namespace groove {

struct options {
  const style* s = &styles[0];
  std::uint64_t seed = 0;
  std::optional<int> bars;  // default: 4, or as many as fit in the buffer
  // Tempo in thousandths of beats per minute: a range the seed picks from
  // (lo == hi for one tempo); default the style's.
  std::optional<std::int64_t> bpm_lo_milli;
  std::optional<std::int64_t> bpm_hi_milli;
  std::optional<std::int64_t> swing_milli;  // percent in thousandths; default the style's
  std::int64_t humanize_us = 4'000;         // timing moved by up to this either way
  std::int64_t ghosts_milli = 300;          // the ghost notes' chance, as a factor of the style's
  std::int64_t fills_milli = 500;           // the chance of a fill at a phrase's end
};

// The longest groove: the mix buffer (10 s).
inline constexpr std::int64_t longest_us = 10'000'000;

// The message when the options ask for more than the buffer holds (bars at
// the slowest tempo asked for), empty when they fit; prefix is how the door
// writes an option's name ("--" on the command line, "" elsewhere).
std::string too_long(const options& o, std::string_view prefix);

// The script. The options must fit (too_long empty).
std::string generate(const options& o);

// The script of hits (sorted here, open hi-hats cut by the next hi-hat) in
// a loop of len samples, every amplitude scaled by one gain in thousandths
// where the exact mix would otherwise wrap around the 16-bit range.
std::string fitted_script(std::vector<score::placed_hit>& hits, std::int64_t len);

}  // namespace groove
