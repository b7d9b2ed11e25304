// Which hits of a script are heard: the one definition, that drumwav-check's
// counts, drumwav-export (MIDI and labels) and the C API's drumwav_hits all
// use.
//
// A hit is heard when it reaches the file, placed after the last "len" and
// starting before the final length, and at least one value it adds inside
// the file is not 0. The values are the renderer's own, rendered exactly
// (check/exact_mix.h): a snare's or a hi-hat's depend on the noise the voices
// before it drew.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "script/commands.h"
#include "script/hits.h"
#include "script/lines.h"

namespace check {

// Where a hit stands, placed after the last "len" so far (steps samples in
// the output), given first_sound, the first position of the buffer where it
// adds a value that is not 0 (-1 if there is none).
enum class reach {
  heard,
  no_samples,  // a duration of no samples: renders nothing
  outside,     // starts at or beyond the output's end (or the buffer's), or ends before 0
  silent,      // reaches the output, but every value it adds there is 0
};
reach reach_of(const script::hit& h, std::int64_t first_sound, std::int32_t steps);

struct heard {
  script::outcome result = script::outcome::done;  // data_missing: drumwav stops and writes no file
  std::int64_t stop_line = 0;                      // the line that stopped it, when it did
  std::int32_t steps = 0;                          // samples in the file
  std::vector<script::hit> hits;                   // the heard hits, in script order
  // The voice commands left out, by why.
  std::int64_t cleared = 0;  // a later "len" zeroed it where it lay in the output
  std::int64_t beyond = 0;   // starts at or beyond the file's end, or ends before its start
  std::int64_t empty = 0;    // a duration of no samples
  std::int64_t silent = 0;   // every value it adds inside the file is 0

  std::int64_t left_out() const { return cleared + beyond + empty + silent; }
};

// Reads the script to its end (or to the line that stops drumwav), rendering
// each voice exactly. Memory: the hits that may still be heard (each "len"
// drops those it clears) and the exact render's fixed buffers.
heard heard_hits(script::line_reader& in);
heard heard_hits(std::span<const std::uint8_t> script);

}  // namespace check
