// The hits a script makes heard: its voice commands read with exactly
// drumwav's rules (the same reader, the same skipping, the same "len"
// clearing, the same stop at a line without a space), without rendering a
// sample. What an export of the script (MIDI, onset labels) holds, and the
// onsets a data set records for the file drumwav writes.
#pragma once

#include <cstdint>
#include <vector>

#include "script/commands.h"
#include "script/lines.h"
#include "synth/voices.h"

namespace script {

// One voice command as drumwav acts on it.
struct hit {
  std::int64_t line = 0;  // 1-based, as line_reader counts
  synth::voice voice = synth::voice::bd;
  std::int32_t start = 0;   // first sample: trunc(44.1 * start ms)
  std::int32_t length = 0;  // samples: trunc(44.1 * duration ms)
  float ampl = 0;           // amplitude, as read (single precision)
  float start_ms = 0;       // the numbers as read
  float length_ms = 0;
};

struct heard {
  outcome result = outcome::done;  // data_missing: drumwav stops and writes no file
  std::int64_t stop_line = 0;      // the line that stopped it, when it did
  std::int32_t steps = 0;          // samples in the file
  // The hits whose first sample reaches the file, in script order: it lies
  // in 0 .. steps-1 and no later "len" zeroed it; their length is positive.
  std::vector<hit> hits;
  // The voice commands left out, by why.
  std::int64_t cleared = 0;  // a later "len" zeroed the first sample
  std::int64_t beyond = 0;   // the first sample lies at or beyond the file's end, or before its start
  std::int64_t empty = 0;    // a duration of no samples: renders nothing
};

// Reads the script to its end (or to the line that stops drumwav). Memory:
// the hits that may still be heard, as each "len" drops those it clears.
heard heard_hits(line_reader& in);

}  // namespace script
