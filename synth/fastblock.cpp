#include "synth/fastblock.h"

#include <algorithm>
#include <cmath>

#include "synth/certify.h"
#include "synth/constants.h"
#include "synth/convert.h"
#include "synth/fastchain.h"
#include "synth/fastmath.h"
#include "synth/formulas.h"
#include "synth/noise.h"

namespace synth::fast {

counters stats;

namespace {

// Samples per block: enough for the kernels of many samples to overlap, small
// enough for the block's arrays to stay in the first-level cache.
constexpr int block = 64;

// Largest magnitude the block code truncates with a plain conversion: values
// and their interval ends stay below 2^31, where it equals to_i32.
constexpr double plain_limit = 0x1p30;

// The offsets up to which the drums' sine arguments stay inside the range of
// sin_fast: 100*pi*i/44100 and 240*pi*(i + 5)/44100 at most sin_max_arg.
constexpr double bd_max_offset = fastmath::sin_max_arg * rate / hundred_pi - 1;
constexpr double sd_max_offset = fastmath::sin_max_arg * rate / two_forty_pi - 6;

// The envelope 2^-(c*i/len) of a block, as the product of its value at the
// block's first offset i0 and the steps 2^-(c*j/len), j < block, which are the
// same for every block of a voice: one multiplication per sample. The bound
// of this product is certify::envelope_rel.
struct envelope {
  double c;    // halvings over the voice length
  double len;  // the voice length as a real
  double step[block];
};

void make_envelope(envelope& e, double c, std::int32_t length) {
  const double len = length;
  e.c = c;
  e.len = len;
  // Steps past the voice's end are never used; they are kept inside the
  // kernel's range.
  for (int j = 0; j < block; ++j) {
    e.step[j] = j < len ? fastmath::exp2_neg((c * j) / len) : 0.0;
  }
}

// The noise source in four lanes: lane t holds the state of draw j + t + 1
// and advances by four draws at a time, so that four multiplications run at
// once instead of one long chain.
struct affine {
  std::uint64_t mul;
  std::uint64_t add;
};
constexpr affine draws(int count) {
  affine a{1, 0};
  for (int j = 0; j < count; ++j) {
    a.mul *= noise_mul;
    a.add = a.add * noise_mul + noise_add;
  }
  return a;
}
constexpr affine ahead[5] = {draws(0), draws(1), draws(2), draws(3), draws(4)};

constexpr std::int32_t draw_of(std::uint64_t state) {
  return static_cast<std::int32_t>((state >> 16) & 0x7FFFFFFFULL);
}

// Fills r[0 .. count) with the next count draws and leaves the noise state
// where count calls of noise_rand would.
[[gnu::always_inline]] inline void draw_block(std::int32_t* r, int count) {
  const std::uint64_t s = noise_state;
  std::uint64_t lane[4];
  for (int t = 0; t < 4; ++t) {
    lane[t] = s * ahead[t + 1].mul + ahead[t + 1].add;
  }
  std::uint64_t last = s;
  int j = 0;
  for (; j + 4 <= count; j += 4) {
    for (int t = 0; t < 4; ++t) {
      r[j + t] = draw_of(lane[t]);
    }
    last = lane[3];
    for (int t = 0; t < 4; ++t) {
      lane[t] = lane[t] * ahead[4].mul + ahead[4].add;
    }
  }
  for (int t = 0; j + t < count; ++t) {
    r[j + t] = draw_of(lane[t]);
    last = lane[t];
  }
  noise_state = last;
}

// The straightforward evaluations (synth/formulas.h), for the samples the
// bound cannot certify.
double bd_exact(double i, std::int32_t length, double scale) {
  return bd_shape(bd_decay(i, length), bd_inner(i)) * scale;
}
double sd_exact(double i, double n, std::int32_t length, double scale) {
  return sd_shape(sd_outer_arg(sd_decay(i, length), sd_inner(i, n))) * scale;
}

// Chooses each value of a block from its certified interval [y - e, y + e]
// (given by its ends lo and hi, already truncated) or from exact(j).
template <class Exact>
[[gnu::always_inline]] inline void settle(const std::int32_t* lo, const std::int32_t* hi, int count,
                                          std::int32_t* v, Exact exact) {
  std::uint64_t fallbacks = 0;
  if constexpr (build_mode == mode::force_fallback) {
    for (int j = 0; j < count; ++j) {
      v[j] = to_i32(exact(j));
      stats.mismatches += (lo[j] == hi[j] && lo[j] != v[j]) ? 1 : 0;
    }
    fallbacks = static_cast<std::uint64_t>(count);
  } else {
    // Copy the lower ends and note, without branches, whether any interval
    // held two integers; only then look for them.
    std::int32_t differ = 0;
    for (int j = 0; j < count; ++j) {
      v[j] = lo[j];
      differ |= lo[j] ^ hi[j];
    }
    if (build_mode == mode::certified && differ != 0) {
      for (int j = 0; j < count; ++j) {
        if (lo[j] != hi[j]) {
          v[j] = to_i32(exact(j));
          ++fallbacks;
        }
      }
    }
  }
  stats.samples += static_cast<std::uint64_t>(count);
  stats.fallbacks += fallbacks;
}

struct drum_params {
  std::int32_t length;
  double scale;  // 32000*a*10/pi
  double width;  // certified half-width of the final value
  envelope env;
};

[[gnu::always_inline]] inline void bd_shapes_body(const envelope& env, std::int64_t i0, int count,
                                                  double* B) {
  const double base = static_cast<double>(i0);
  const double P0 = fastmath::exp2_neg((env.c * base) / env.len);
  for (int j = 0; j < count; ++j) {
    B[j] = chain::bd_shape_fast(P0 * env.step[j], chain::bd_inner_fast(base + j));
  }
}

// B points at the shape of offset i0.
[[gnu::always_inline]] inline void bd_scaled_body(const drum_params& p, const double* B, std::int64_t i0,
                                                  int count, std::int32_t* v) {
  std::int32_t lo[block];
  std::int32_t hi[block];
  for (int j = 0; j < count; ++j) {
    const double y = B[j] * p.scale;
    lo[j] = static_cast<std::int32_t>(y - p.width);
    hi[j] = static_cast<std::int32_t>(y + p.width);
  }
  const double base = static_cast<double>(i0);
  settle(lo, hi, count, v, [&](int j) { return bd_exact(base + j, p.length, p.scale); });
}

[[gnu::always_inline]] inline void sd_block_body(const drum_params& p, std::int64_t i0, int count,
                                                 std::int32_t* v) {
  std::int32_t r[block];
  double n[block];
  std::int32_t lo[block];
  std::int32_t hi[block];
  draw_block(r, count);
  const double base = static_cast<double>(i0);
  for (int j = 0; j < count; ++j) {
    n[j] = noise_value(r[j]);
  }
  const double P0 = fastmath::exp2_neg((p.env.c * base) / p.env.len);
  for (int j = 0; j < count; ++j) {
    const double A = chain::sd_inner_fast(base + j, n[j]);
    const double y = chain::sd_shape_fast(sd_outer_arg(P0 * p.env.step[j], A)) * p.scale;
    lo[j] = static_cast<std::int32_t>(y - p.width);
    hi[j] = static_cast<std::int32_t>(y + p.width);
  }
  settle(lo, hi, count, v, [&](int j) { return sd_exact(base + j, n[j], p.length, p.scale); });
}

struct hat_params {
  hat_envelope e;
  // The platform's pow gives exactly 2^-q at whole exponents, as exp2_neg does.
  bool whole_exact;
  envelope env;
};

[[gnu::always_inline]] inline void hat_block_body(const hat_params& p, std::int64_t i0, int count,
                                                  std::int32_t* m) {
  std::int32_t r[block];
  double K[block];
  std::int32_t lo[block];
  std::int32_t hi[block];
  draw_block(r, count);
  const double base = static_cast<double>(i0);
  for (int j = 0; j < count; ++j) {
    // |k_scale| < 2^30 (checked by the caller): the plain conversion is to_i32.
    const std::int32_t k = static_cast<std::int32_t>(p.e.k_scale * noise_value(r[j]));
    K[j] = p.e.scaled ? p.e.level * k : static_cast<double>(k);
  }
  const double P0 = fastmath::exp2_neg((p.env.c * base) / p.env.len);
  double y[block];
  for (int j = 0; j < count; ++j) {
    y[j] = (P0 * p.env.step[j]) * K[j];
    const double e = std::fabs(y[j]) * certify::hat_rel_width;
    lo[j] = static_cast<std::int32_t>(y[j] - e);
    hi[j] = static_cast<std::int32_t>(y[j] + e);
  }
  // At a whole exponent the straightforward product is exp2_neg(q)*K exactly
  // (exp2_neg is exact there, and so is the platform's pow, as checked): no
  // interval. The interval above can only fail there when the product is an
  // integer, so this is rare enough to test outside the vectorised loop.
  if (p.whole_exact) {
    for (int j = 0; j < count; ++j) {
      const double q = (p.e.c * (base + j)) / p.e.length;
      if (lo[j] != hi[j] && q == std::floor(q)) {
        lo[j] = hi[j] = to_i32(fastmath::exp2_neg(q) * K[j]);
      }
    }
  }
  settle(lo, hi, count, m, [&](int j) { return p.e.decay(base + j, p.e.length) * K[j]; });
}

// The two compiled copies of each block function.
void bd_shapes_baseline(const envelope& env, std::int64_t i0, int count, double* B) {
  bd_shapes_body(env, i0, count, B);
}
void bd_scaled_baseline(const drum_params& p, const double* B, std::int64_t i0, int count, std::int32_t* v) {
  bd_scaled_body(p, B, i0, count, v);
}
void sd_block_baseline(const drum_params& p, std::int64_t i0, int count, std::int32_t* v) {
  sd_block_body(p, i0, count, v);
}
void hat_block_baseline(const hat_params& p, std::int64_t i0, int count, std::int32_t* m) {
  hat_block_body(p, i0, count, m);
}
#if defined(__x86_64__) || defined(__i386__)
#define DRUMWAV_HAVE_AVX2_COPY 1
[[gnu::target("avx2")]] void bd_shapes_avx2(const envelope& env, std::int64_t i0, int count, double* B) {
  bd_shapes_body(env, i0, count, B);
}
[[gnu::target("avx2")]] void bd_scaled_avx2(const drum_params& p, const double* B, std::int64_t i0, int count,
                                            std::int32_t* v) {
  bd_scaled_body(p, B, i0, count, v);
}
[[gnu::target("avx2")]] void sd_block_avx2(const drum_params& p, std::int64_t i0, int count,
                                           std::int32_t* v) {
  sd_block_body(p, i0, count, v);
}
[[gnu::target("avx2")]] void hat_block_avx2(const hat_params& p, std::int64_t i0, int count,
                                            std::int32_t* m) {
  hat_block_body(p, i0, count, m);
}
#else
#define bd_shapes_avx2 bd_shapes_baseline
#define bd_scaled_avx2 bd_scaled_baseline
#define sd_block_avx2 sd_block_baseline
#define hat_block_avx2 hat_block_baseline
#endif

bool cpu_has_avx2() {
#if defined(DRUMWAV_HAVE_AVX2_COPY)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

isa current = cpu_has_avx2() ? isa::avx2 : isa::baseline;

template <class Params, class Block>
void run_blocks(const Params& p, std::int64_t lo, std::int64_t hi, std::int32_t* out, Block baseline,
                Block avx2) {
  const Block f = current == isa::avx2 ? avx2 : baseline;
  for (std::int64_t i = lo; i < hi; i += block) {
    const int count = static_cast<int>(std::min<std::int64_t>(block, hi - i));
    f(p, i, count, out + (i - lo));
  }
}

// Every value straightforwardly, for the cases outside the fast path's range.
template <class Exact>
void all_exact(std::int64_t lo, std::int64_t hi, std::int32_t* out, Exact exact) {
  for (std::int64_t i = lo; i < hi; ++i) {
    out[i - lo] = to_i32(exact(i));
  }
  stats.samples += static_cast<std::uint64_t>(hi - lo);
  stats.fallbacks += static_cast<std::uint64_t>(hi - lo);
}

}  // namespace

isa active_isa() { return current; }

void select_isa(isa which) { current = (which == isa::avx2 && cpu_has_avx2()) ? isa::avx2 : isa::baseline; }

void bd_shapes(std::int32_t length, std::int64_t lo, std::int64_t hi, double* B) {
  if (lo >= hi) {
    return;
  }
  if (static_cast<double>(hi) > bd_max_offset) {
    for (std::int64_t i = lo; i < hi; ++i) {
      B[i - lo] = bd_shape(bd_decay(static_cast<double>(i), length), bd_inner(static_cast<double>(i)));
    }
    return;
  }
  envelope env;
  make_envelope(env, 24.0, length);  // 24 halvings
  const auto f = current == isa::avx2 ? bd_shapes_avx2 : bd_shapes_baseline;
  for (std::int64_t i = lo; i < hi; i += block) {
    const int count = static_cast<int>(std::min<std::int64_t>(block, hi - i));
    f(env, i, count, B + (i - lo));
  }
}

void bd_scaled(const double* B, std::int32_t length, float a, std::int64_t lo, std::int64_t hi,
               std::int32_t* v) {
  if (lo >= hi) {
    return;
  }
  const double scale = drum_scale(a);
  const drum_params p{length, scale, std::fabs(scale) * certify::bd_unit_width, {}};
  // |B| <= atan(0.1274) < 0.13 in both evaluations. Shapes beyond the kernels'
  // range were made the straightforward way and need no certificate either.
  if (!(std::isfinite(scale) && std::fabs(scale) * 0.13 + p.width < plain_limit) ||
      static_cast<double>(hi) > bd_max_offset) {
    all_exact(lo, hi, v, [&](std::int64_t i) { return bd_exact(static_cast<double>(i), length, scale); });
    return;
  }
  const auto f = current == isa::avx2 ? bd_scaled_avx2 : bd_scaled_baseline;
  for (std::int64_t i = lo; i < hi; i += block) {
    const int count = static_cast<int>(std::min<std::int64_t>(block, hi - i));
    f(p, B + (i - lo), i, count, v + (i - lo));
  }
}

void bd_values(std::int32_t length, float a, std::int64_t lo, std::int64_t hi, std::int32_t* v) {
  // Shapes for a stretch of offsets at a time.
  constexpr std::int64_t stretch = 4096;
  double B[stretch];
  for (std::int64_t i = lo; i < hi; i += stretch) {
    const std::int64_t end = std::min(hi, i + stretch);
    bd_shapes(length, i, end, B);
    bd_scaled(B, length, a, i, end, v + (i - lo));
  }
}

void sd_values(std::int32_t length, float a, std::int64_t lo, std::int64_t hi, std::int32_t* v) {
  if (lo >= hi) {
    return;
  }
  drum_params p{length, drum_scale(a), std::fabs(drum_scale(a)) * certify::sd_unit_width, {}};
  // |B| <= atan(0.0893) < 0.09 in both evaluations.
  const bool fast = std::isfinite(p.scale) && std::fabs(p.scale) * 0.09 + p.width < plain_limit &&
                    static_cast<double>(hi) <= sd_max_offset;
  if (!fast) {
    all_exact(lo, hi, v, [&](std::int64_t i) {
      return sd_exact(static_cast<double>(i), noise_value(noise_rand()), length, p.scale);
    });
    return;
  }
  make_envelope(p.env, 18.0, length);  // 18 halvings
  run_blocks(p, lo, hi, v, sd_block_baseline, sd_block_avx2);
}

void hat_levels(const hat_envelope& e, std::int64_t lo, std::int64_t hi, std::int32_t* m) {
  if (lo >= hi) {
    return;
  }
  // |K| <= |k| < 2^30 keeps the products and their intervals in range.
  if (!(std::fabs(e.k_scale) < plain_limit)) {
    all_exact(lo, hi, m, [&](std::int64_t i) {
      const std::int32_t k = to_i32(e.k_scale * noise_value(noise_rand()));
      const double K = e.scaled ? e.level * k : static_cast<double>(k);
      return e.decay(static_cast<double>(i), e.length) * K;
    });
    return;
  }
  hat_params p{e, fastmath::platform_pow_exact_at_integers(), {}};
  make_envelope(p.env, e.c, e.length);
  run_blocks(p, lo, hi, m, hat_block_baseline, hat_block_avx2);
}

}  // namespace synth::fast
