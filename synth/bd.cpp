#include <algorithm>
#include <array>
#include <cmath>

#include "synth/constants.h"
#include "synth/formulas.h"
#include "synth/tables.h"
#include "synth/voices.h"
#include "synth/wide.h"

namespace synth {

namespace {

// Samples computed together.
constexpr std::int64_t bd_block = 256;

// Mixes to_i32(B[j] * scale) into os[first + j] for j < count; every position
// lies inside the buffer. In blocks: the values (a loop the compiler can
// vectorise), then the mixing. Also built for AVX2.
DRUMWAV_WIDE_CLONES
void mix_scaled(const double* B, double scale, std::int64_t first, std::int64_t count) {
  std::array<std::int16_t, bd_block> v;
  for (std::int64_t i = 0; i < count; i += bd_block) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(bd_block, count - i));
    const double* b = B + i;
    for (std::size_t j = 0; j < n; ++j) {
      v[j] = static_cast<std::int16_t>(static_cast<std::uint16_t>(to_i32(b[j] * scale)));
    }
    mix_span(first + i, v.data(), n);
  }
}

}  // namespace

// The drum's value before the amplitude scale depends only on i and length:
// it comes from a table shared by every bass drum of that length. Only the
// in-buffer offsets before the drum falls silent are visited.
void gen_bd(std::int32_t start, std::int32_t length, double ampl) {
  const float a = to_single(ampl);
  const double scale = drum_scale(a);
  const span s = in_buffer(start, length);
  if (s.lo == s.hi) {
    return;
  }
  // |value| <= P * (10/pi * max|A| * 0.2) * |scale|.
  const double bound = ((ten_over_pi * bd_inner_max) * 0.2) * std::fabs(scale);
  const std::int64_t end = first_silent(s.lo, s.hi, [&](std::int64_t i) {
    return bd_decay(static_cast<double>(i), length) * bound < silent_below;
  });
  if (const double* B = table(table_kind::bd_value, length, s.lo, end)) {
    mix_scaled(B + s.lo, scale, start + s.lo, end - s.lo);
    return;
  }
  for (std::int64_t i = s.lo; i < end; ++i) {
    const auto di = static_cast<double>(i);
    mix(start + i, to_i32(bd_shape(bd_decay(di, length), bd_inner(di)) * scale));
  }
}

}  // namespace synth
