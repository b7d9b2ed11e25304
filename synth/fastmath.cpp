/*
 * Checks the platform's pow against ldexp, stopping at the first difference.
 */
#include "synth/fastmath.h"

#include <cmath>

namespace synth::fastmath {

bool platform_pow_exact_at_integers() {
  for (int q = 0; q <= 24; ++q) {
    // ldexp is exact here, so even a one-ulp difference fails.
    if (std::pow(0.5, static_cast<double>(q)) != std::ldexp(1.0, -q)) {
      return false;
    }
  }
  return true;
}

}  // namespace synth::fastmath
