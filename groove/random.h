// The generator's own source of chance: a 64-bit counter run through a
// fixed integer mix, so that a seed gives the same draws on every platform
// and with every standard library (the library's engines are portable, its
// distributions are not).
#pragma once

#include <cstdint>

namespace groove {

class random {
 public:
  explicit random(std::uint64_t seed) : state_(seed) {}

  // The next 64 random bits.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31U);
  }

  // A whole number from 0 to n - 1 (n > 0): the high half of the product
  // of 32 random bits and n, whose bias (below n / 2^32) no groove hears.
  std::uint32_t below(std::uint32_t n) {
    return static_cast<std::uint32_t>(((next() >> 32U) * static_cast<std::uint64_t>(n)) >> 32U);
  }

  // A whole number from lo to hi, both included (lo <= hi, hi - lo < 2^32).
  std::int64_t between(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(below(static_cast<std::uint32_t>(hi - lo + 1)));
  }

  // True with a chance of per_mille thousandths (0 never, 1000 always).
  bool chance(std::int64_t per_mille) { return static_cast<std::int64_t>(below(1000)) < per_mille; }

 private:
  std::uint64_t state_;
};

}  // namespace groove
