// Arbitrary bytes through the MIDI reader, the script writer and the exact
// render; checks fuzz_import::check. Read once for channel 10, once for
// every channel, and once for a late window (where the hits are told when it
// holds none).
#include <cstdint>
#include <span>

#include "fuzz_import_check.h"
#include "score/import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  score::options o;
  // Short voices keep the exact render of every input cheap; the readers
  // and the writer take the same paths as with the default lengths.
  o.length_milli = {2000, 2000, 2000, 2000};
  o.from = score::options::format::midi;
  const std::span<const std::uint8_t> in(data, size);
  fuzz_import::check(score::import_bytes(in, o, "fuzz.mid"));
  o.channel = 0;
  o.gain_fit = true;
  fuzz_import::check(score::import_bytes(in, o, "fuzz.mid"));
  o.gain_fit = false;
  o.start_milli = 20'000'000;
  fuzz_import::check(score::import_bytes(in, o, "fuzz.mid"));
  return 0;
}
