// Random scripts for the differential tests: every voice, "len" anywhere,
// many number forms, CR LF line ends, voices partly or wholly outside the
// buffer, amplitudes that wrap or saturate, repeated lengths and lines that are
// skipped or stop the run. A script is a pure function of its seed, so a
// failure names a reproducible script, and every program that uses this
// generator (the tests, the cross-platform comparison) sees the same scripts.
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

// A 64-bit linear congruential generator with its own constants, so the
// scripts depend on nothing outside this generator.
class script_rng {
 public:
  explicit script_rng(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  // An integer in [0, n).
  std::uint32_t below(std::uint32_t n) { return next() % n; }
  bool chance(std::uint32_t percent) { return below(100) < percent; }
  double uniform(double lo, double hi) { return lo + (hi - lo) * (next() / 2147483648.0); }

 private:
  std::uint64_t state_;
};

struct script_shape {
  bool long_run;  // longer voices (up to 30 s rather than 3 s)
};

// The script of one seed.
std::string make_script(std::uint64_t seed, const script_shape& shape);

}  // namespace testing_support
