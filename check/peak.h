// The exact mix's peak, for the importer's wrap check and its gain fit: the
// script rendered exactly (check/exact_mix.h) and nothing else, no findings.
#pragma once

#include <cstdint>
#include <string_view>

namespace check {

struct mix_peak {
  std::int64_t wrapped = 0;  // output samples outside -32768 .. 32767
  std::int64_t peak = 0;     // largest magnitude of the exact mix in the output
};

// The peak of a script's output; zero for a script that stops drumwav.
mix_peak exact_peak(std::string_view script);

}  // namespace check
