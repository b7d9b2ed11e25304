#include <cmath>

#include "synth/constants.h"
#include "synth/formulas.h"
#include "synth/tables.h"
#include "synth/voices.h"

namespace synth {

namespace {

// The enveloped integer noise m of a hi-hat sample from its decay P and its
// integer noise k. The closed hi-hat and the open hi-hat's body apply the decay
// alone; the tail applies it to the fixed level L reached by the body.
struct plain_level {
  std::int32_t operator()(double P, std::int32_t k) const { return to_i32(P * k); }
  double gain() const { return 1.0; }
};
struct tail_level {
  double L;
  std::int32_t operator()(double R, std::int32_t k) const { return to_i32(R * (L * k)); }
  double gain() const { return L; }
};

// One phase of a hi-hat: count samples at positions base + i, each made from
// one noise draw, with the decay decay(i, length) read from a table of kind.
// The filter adds t + 2*t1, t1 being the previous sample's reduced value (0 at
// the phase's start). Only in-buffer samples and the one before them (which
// seeds t1) are computed. |k| <= |k_scale|, so once P * gain * |k_scale| is
// below 1 every later m is 0: one more sample adds the last 2*t1, after which
// the phase adds nothing and its remaining draws are skipped.
template <class Level>
void hat_phase(std::int64_t base, std::int64_t count, double k_scale, table_kind kind,
               double (*decay)(double, std::int32_t), std::int32_t length, Level level) {
  const span s = in_buffer(base, count);
  if (s.lo == s.hi) {
    noise_skip(static_cast<std::uint64_t>(count));
    return;
  }
  const double bound = level.gain() * std::fabs(k_scale);
  const std::int64_t silent = first_silent(s.lo, s.hi, [&](std::int64_t i) {
    return decay(static_cast<double>(i), length) * bound < silent_below;
  });
  const std::int64_t stop = std::min(s.hi, silent + 1);
  const double* P = table(kind, length, stop);
  const auto reduced = [&](std::int64_t i) {
    const std::int32_t k = to_i32(k_scale * noise_value(noise_rand()));
    const double p = P != nullptr ? P[i] : decay(static_cast<double>(i), length);
    return hat_reduce(level(p, k));
  };
  std::int16_t t1 = 0;
  if (s.lo > 0) {
    noise_skip(static_cast<std::uint64_t>(s.lo - 1));
    t1 = reduced(s.lo - 1);
  }
  for (std::int64_t i = s.lo; i < stop; ++i) {
    const std::int16_t t = reduced(i);
    mix(base + i, t + 2 * t1);
    t1 = t;
  }
  noise_skip(static_cast<std::uint64_t>(count - stop));
}

}  // namespace

void gen_hhc(std::int32_t start, std::int32_t length, double ampl) {
  if (length <= 0) {
    return;
  }
  const double k_scale = full_scale * to_single(ampl);
  hat_phase(start, length, k_scale, table_kind::hat_decay, hat_decay, length, plain_level{});
}

void gen_hho(std::int32_t start, std::int32_t length, double ampl) {
  if (length <= 0) {
    return;
  }
  const double k_scale = full_scale * to_single(ampl);
  // The body runs while i < 0.9*N and the tail, placed at trunc(0.9*N), while
  // i < (1 - 0.9)*N. In exact integers: J = floor(9N/10), J + 1 body samples
  // and N - J tail samples.
  const std::int64_t N = length;
  const std::int64_t J = 9 * N / 10;
  hat_phase(start, J + 1, k_scale, table_kind::hho_body_decay, hho_body_decay, length, plain_level{});
  hat_phase(start + J, N - J, k_scale, table_kind::hat_decay, hat_decay, length,
            tail_level{hho_tail_level(length)});
}

}  // namespace synth
