// Arbitrary bytes through the tab reader (and the grid reader within it), the
// script writer and the exact render; checks fuzz_import::check.
#include <cstdint>
#include <span>

#include "fuzz_import_check.h"
#include "score/import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  score::options o;
  // Short voices keep the exact render of every input cheap; the readers
  // and the writer take the same paths as with the default lengths.
  o.length_milli = {2000, 2000, 2000, 2000};
  o.from = score::options::format::tab;
  const std::span<const std::uint8_t> in(data, size);
  fuzz_import::check(score::import_bytes(in, o, "fuzz.tab"));
  // A later window and the gain fit take other paths through the same hits.
  o.start_milli = 1'500'000;
  o.gain_fit = true;
  fuzz_import::check(score::import_bytes(in, o, "fuzz.tab"));
  // Swing, a given tempo and meter move every step and override the tab's
  // own lines.
  o.start_milli = 0;
  o.gain_fit = false;
  o.swing_milli = 66'700;
  o.swing_unit = 8;
  o.bpm_milli = 97'000;
  o.meter_beats = 7;
  o.meter_unit = 8;
  o.meter_fixed = true;
  fuzz_import::check(score::import_bytes(in, o, "fuzz.tab"));
  return 0;
}
