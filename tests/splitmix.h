// A small deterministic generator for tests, so that every run checks the
// same points.
#pragma once

#include <cstdint>

namespace testing_support {

struct splitmix {
  std::uint64_t s;
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }  // [0, 1)
  double in(double lo, double hi) { return lo + (hi - lo) * unit(); }
};

}  // namespace testing_support
