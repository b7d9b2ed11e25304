#include <cmath>

#include "synth/constants.h"
#include "synth/voices.h"

namespace synth {

namespace {

// One phase of a hi-hat: count samples at positions base + i, each made from
// one noise draw. level(i, k) is the enveloped integer noise m for offset i.
// The filter adds t + 2*t1, t1 being the previous sample's reduced value (0 at
// the phase's start). Only in-buffer samples and the one before them (which
// seeds t1) are computed; the other draws are skipped.
template <class Level>
void hat_phase(std::int64_t base, std::int64_t count, double k_scale, Level level) {
  const span s = in_buffer(base, count);
  if (s.lo == s.hi) {
    noise_skip(static_cast<std::uint64_t>(count));
    return;
  }
  const auto reduced = [&](std::int64_t i) {
    const std::int32_t k = to_i32(k_scale * noise_value(noise_rand()));
    const std::int32_t m = to_i32(level(static_cast<double>(i), k));
    // Low 16 bits of m as a signed number, divided by 3 toward zero.
    return static_cast<std::int16_t>(static_cast<std::int16_t>(static_cast<std::uint16_t>(m)) / 3);
  };
  std::int16_t t1 = 0;
  if (s.lo > 0) {
    noise_skip(static_cast<std::uint64_t>(s.lo - 1));
    t1 = reduced(s.lo - 1);
  }
  for (std::int64_t i = s.lo; i < s.hi; ++i) {
    const std::int16_t t = reduced(i);
    mix(base + i, t + 2 * t1);
    t1 = t;
  }
  noise_skip(static_cast<std::uint64_t>(count - s.hi));
}

}  // namespace

void gen_hhc(std::int32_t start, std::int32_t length, double ampl) {
  if (length <= 0) {
    return;
  }
  const double k_scale = full_scale * to_single(ampl);
  const double n = length;
  hat_phase(start, length, k_scale, [n](double i, std::int32_t k) {
    return std::pow(0.5, 24.0 * i / n) * k;  // 24 halvings
  });
}

void gen_hho(std::int32_t start, std::int32_t length, double ampl) {
  if (length <= 0) {
    return;
  }
  const double k_scale = full_scale * to_single(ampl);
  const std::int64_t N = length;
  const double n = length;
  // The body runs while i < 0.9*N and the tail, placed at trunc(0.9*N), while
  // i < (1 - 0.9)*N. In exact integers: J = floor(9N/10), J + 1 body samples
  // and N - J tail samples.
  const std::int64_t J = 9 * N / 10;
  hat_phase(start, J + 1, k_scale, [n](double i, std::int32_t k) {
    return std::pow(0.5, (2.4 * i) / n) * k;  // 2.4 halvings over the length
  });
  // The tail starts from the level of offset N - 1 under the body's decay.
  const double L = std::pow(0.5, ((0.9 * static_cast<double>(N - 1)) * 2.4) / n);
  hat_phase(start + J, N - J, k_scale, [n, L](double i, std::int32_t k) {
    return std::pow(0.5, 24.0 * i / n) * (L * k);  // 24 halvings per length
  });
}

}  // namespace synth
