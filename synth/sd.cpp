#include <algorithm>
#include <array>
#include <cmath>

#include "synth/constants.h"
#include "synth/formulas.h"
#include "synth/noise_block.h"
#include "synth/tables.h"
#include "synth/voices.h"

namespace synth {

namespace {

// Samples computed together.
constexpr std::int64_t sd_block = 256;

// The value a snare sample adds from its outer arctangent's argument z, or 0
// without evaluating the arctangent when it is provably below 1 in magnitude:
// |atan(z) * scale| <= |z| * |scale|.
inline std::int16_t sd_value(double z, double scale, double abs_scale) {
  if (std::fabs(z) * abs_scale < silent_below) {
    return 0;
  }
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(to_i32(sd_shape(z) * scale)));
}

// Offsets first .. first+n-1 of a snare at position base, with decays P[0..n-1]:
// the draws, the noise values and phases (a loop the compiler can vectorise),
// then the arctangents one by one, then the mixing. Every position lies inside
// the buffer.
void sd_block_at(std::int64_t base, std::int64_t first, std::size_t n, const double* P, double scale,
                 double abs_scale) {
  std::array<std::int32_t, sd_block> r;
  std::array<double, sd_block> nv;
  std::array<double, sd_block> x;
  std::array<std::int16_t, sd_block> v;
  noise_block(r.data(), n);
  // first + j as a double, exactly: both are integers far below 2^53.
  const auto d0 = static_cast<double>(first);
  for (std::size_t j = 0; j < n; ++j) {
    nv[j] = noise_value(r[j]);
    x[j] = sd_phase(d0 + static_cast<double>(static_cast<std::int32_t>(j)), nv[j]);
  }
  for (std::size_t j = 0; j < n; ++j) {
    v[j] = sd_value(sd_outer_arg(P[j], sd_inner_at(x[j], nv[j])), scale, abs_scale);
  }
  mix_span(base + first, v.data(), n);
}

}  // namespace

// The decay comes from a table shared by every snare of the same length.
// Once the decay makes every sample silent the remaining draws are skipped.
void gen_sd(std::int32_t start, std::int32_t length, double ampl) {
  if (length <= 0) {
    return;
  }
  const float a = to_single(ampl);
  const double scale = drum_scale(a);
  const double abs_scale = std::fabs(scale);
  const span s = in_buffer(start, length);
  // |value| <= P * (20/pi * max|A| * 0.2) * |scale|.
  const double bound = ((twenty_over_pi * sd_inner_max) * 0.2) * abs_scale;
  const std::int64_t end = first_silent(s.lo, s.hi, [&](std::int64_t i) {
    return sd_decay(static_cast<double>(i), length) * bound < silent_below;
  });
  noise_skip(static_cast<std::uint64_t>(s.lo));
  const double* table_P = table(table_kind::sd_decay, length, s.lo, end);
  std::array<double, sd_block> p;
  for (std::int64_t i = s.lo; i < end; i += sd_block) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(sd_block, end - i));
    if (table_P == nullptr) {
      for (std::size_t j = 0; j < n; ++j) {
        p[j] = sd_decay(static_cast<double>(i + static_cast<std::int64_t>(j)), length);
      }
    }
    sd_block_at(start, i, n, table_P != nullptr ? table_P + i : p.data(), scale, abs_scale);
  }
  noise_skip(static_cast<std::uint64_t>(length - end));
}

}  // namespace synth
