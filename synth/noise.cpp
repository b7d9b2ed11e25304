#include "synth/noise.h"

namespace synth {

void noise_skip(std::uint64_t& state, std::uint64_t k) {
  // One draw is the affine map s -> mul*s + add (mod 2^64). Composing the map
  // with itself by repeated squaring gives the map of k draws.
  std::uint64_t mul = 1;
  std::uint64_t add = 0;
  std::uint64_t step_mul = noise_mul;
  std::uint64_t step_add = noise_add;
  while (k != 0) {
    if ((k & 1U) != 0) {
      mul *= step_mul;
      add = add * step_mul + step_add;
    }
    step_add = step_add * step_mul + step_add;
    step_mul *= step_mul;
    k >>= 1U;
  }
  state = state * mul + add;
}

}  // namespace synth
