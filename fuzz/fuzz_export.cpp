// Arbitrary bytes as a script through drumwav-export's MIDI writer, and the
// file back through drumwav-import's MIDI reader. Checks: the export stops
// exactly where drumwav stops; the file's size is proportional to the heard
// hits; the importer reads it back to the same hits (first sample and voice)
// whenever the exporter found an exact division, refuses it with status 2
// when no hit or more than its cap is heard, and never reports another
// error; the labels hold one line per hit. At the default tempo, at 90 bpm
// (ticks just shorter than a sample) and at 60 bpm (the search for a
// division).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "check/heard.h"
#include "placed_hits.h"
#include "score/export.h"
#include "score/import.h"
#include "script/commands.h"
#include "script/hits.h"
#include "script/lines.h"

namespace {

void require(bool ok) {
  if (!ok) {
    std::abort();
  }
}

// The heard hits from sample 0 on, those a MIDI file holds.
std::vector<std::pair<std::int32_t, synth::voice>> keys_of(const std::vector<script::hit>& hits) {
  std::vector<std::pair<std::int32_t, synth::voice>> k;
  k.reserve(hits.size());
  for (const script::hit& h : hits) {
    if (h.start >= 0) {
      k.emplace_back(h.start, h.voice);
    }
  }
  std::sort(k.begin(), k.end());
  return k;
}

// Bytes of a file of n hits at most: the header chunk, the track's header,
// the tempo, the end of the track and two events of at most 7 bytes a hit.
constexpr std::size_t max_file_size(std::size_t n) { return 14 + 8 + 7 + 7 + 14 * n; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> in(data, size);
  const check::heard h = check::heard_hits(in);
  const std::size_t in_midi = keys_of(h.hits).size();
  score::options short_voices;
  // Short voices keep the importer's wrap check cheap; its placement of
  // starts is the same at any duration.
  short_voices.length_milli = {2000, 2000, 2000, 2000};
  for (const std::int64_t bpm : {std::int64_t{0}, std::int64_t{90'000}, std::int64_t{60'000}}) {
    score::export_options o;
    if (bpm != 0) {
      o.bpm_milli = bpm;
    }
    const score::export_result e = score::export_bytes(in, o, "fuzz.txt");
    if (h.result == script::outcome::data_missing) {
      require(e.status == score::status_invalid && e.output.empty());
      return 0;
    }
    require(e.status == score::status_ok);
    require(!e.output.empty() && e.output.size() <= max_file_size(in_midi));
    const std::span<const std::uint8_t> midi(reinterpret_cast<const std::uint8_t*>(e.output.data()),
                                             e.output.size());
    const score::import_result i = score::import_bytes(midi, short_voices, "fuzz.mid");
    if (in_midi == 0 || in_midi > score::max_hits) {
      require(i.status == score::status_invalid);
      continue;
    }
    require(i.status == score::status_ok);
    const bool exact = e.diagnostics.find("no division") == std::string::npos;
    require((keys_of(testing_support::placed_hits(i.script)) == keys_of(h.hits)) == exact);
  }
  score::export_options o;
  o.to = score::export_options::format::labels;
  const score::export_result labels = score::export_bytes(in, o, "fuzz.txt");
  require(labels.status == score::status_ok &&
          static_cast<std::size_t>(std::count(labels.output.begin(), labels.output.end(), '\n')) ==
              h.hits.size());
  return 0;
}
