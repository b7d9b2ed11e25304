#include "synth/buffer.h"

#include <algorithm>

#include "synth/noise.h"

namespace synth {

std::array<std::int16_t, capacity> os{};
std::int32_t steps = 0;
exact_buffer* exact_target = nullptr;

void clear_os() {
  const std::int32_t n = std::clamp(steps, 0, capacity);
  std::fill_n(os.begin(), n, std::int16_t{0});
}

void reset() {
  os.fill(0);
  steps = 0;
  noise_state = 0;
}

}  // namespace synth
