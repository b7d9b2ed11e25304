#include <algorithm>
#include <array>
#include <cmath>

#include "synth/constants.h"
#include "synth/formulas.h"
#include "synth/noise_block.h"
#include "synth/tables.h"
#include "synth/voices.h"
#include "synth/wide.h"

namespace synth {

namespace {

// Samples computed together by a hi-hat phase.
constexpr std::int64_t hat_block = 256;

// The enveloped integer noise of a hi-hat sample, before its truncation to m,
// from its decay P and its integer noise k. The closed hi-hat and the open
// hi-hat's body apply the decay alone; the tail applies it to the fixed level
// L reached by the body.
struct plain_level {
  double operator()(double P, std::int32_t k) const { return P * k; }
  double gain() const { return 1.0; }
};
struct tail_level {
  double L;
  double operator()(double R, std::int32_t k) const { return R * (L * k); }
  double gain() const { return L; }
};

// The reduced values t[j] of n samples from their draws r[j] and decays P[j]:
// a loop the compiler can vectorise.
template <class Level>
inline void reduce_block(const std::int32_t* r, const double* P, std::int16_t* t, std::size_t n,
                         double k_scale, Level level) {
  for (std::size_t j = 0; j < n; ++j) {
    t[j] = hat_reduce(to_i32(level(P[j], to_i32(k_scale * noise_value(r[j])))));
  }
}

// The blocks, also built for AVX2.

DRUMWAV_WIDE_CLONES void reduce_wide(const std::int32_t* r, const double* P, std::int16_t* t, std::size_t n,
                                     double k_scale, plain_level level) {
  reduce_block(r, P, t, n, k_scale, level);
}
DRUMWAV_WIDE_CLONES void reduce_wide(const std::int32_t* r, const double* P, std::int16_t* t, std::size_t n,
                                     double k_scale, tail_level level) {
  reduce_block(r, P, t, n, k_scale, level);
}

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
  const double* table_P = table(kind, length, std::max<std::int64_t>(s.lo - 1, 0), stop);
  std::int16_t t1 = 0;
  std::int64_t i = s.lo;
  if (i > 0) {
    // The sample before the first in-buffer one only seeds the filter.
    noise_skip(static_cast<std::uint64_t>(i - 1));
    --i;
  }
  // Blocks of samples: the draws, then the reduced values (a loop the
  // compiler can vectorise), then the filter and the mixing.
  std::array<std::int32_t, hat_block> r;
  std::array<double, hat_block> p;
  std::array<std::int16_t, hat_block> t;
  std::array<std::int16_t, hat_block> u;
  bool seeding = i < s.lo;
  while (i < stop) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(hat_block, stop - i));
    const double* P = table_P != nullptr ? table_P + i : p.data();
    if (table_P == nullptr) {
      for (std::size_t j = 0; j < n; ++j) {
        p[j] = decay(static_cast<double>(i + static_cast<std::int64_t>(j)), length);
      }
    }
    noise_block(r.data(), n);
    reduce_wide(r.data(), P, t.data(), n, k_scale, level);
    // The filter: u[j] = t[j] + 2 * (the reduced value before it). It stays
    // within 16 bits (|t| <= 10922).
    std::size_t j = 0;
    if (seeding) {
      t1 = t[0];
      j = 1;
      seeding = false;
    }
    if (j < n) {
      u[j] = static_cast<std::int16_t>(t[j] + 2 * t1);
    }
    for (std::size_t q = j + 1; q < n; ++q) {
      u[q] = static_cast<std::int16_t>(t[q] + 2 * t[q - 1]);
    }
    t1 = t[n - 1];
    mix_span(base + i + static_cast<std::int64_t>(j), u.data() + j, n - j);
    i += static_cast<std::int64_t>(n);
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
