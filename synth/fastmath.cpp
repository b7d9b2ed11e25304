#include "synth/fastmath.h"

#include <cmath>

namespace synth::fastmath {

bool platform_pow_exact_at_integers() {
  static const bool exact = [] {
    for (int q = 0; q <= 24; ++q) {
      if (std::pow(0.5, static_cast<double>(q)) != std::ldexp(1.0, -q)) {
        return false;
      }
    }
    return true;
  }();
  return exact;
}

}  // namespace synth::fastmath
