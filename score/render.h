// The exact render of a script, as drumwav-check makes it: how many output
// samples wrap around the 16-bit range and the largest magnitude.
#pragma once

#include <cstdint>
#include <string_view>

namespace score {

struct mix_check {
  std::int64_t wrapped = 0;  // output samples outside -32768 .. 32767
  std::int64_t peak = 0;     // largest magnitude of the exact mix
};

mix_check render_exact(std::string_view script);

}  // namespace score
