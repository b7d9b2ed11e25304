#include "synth/fastblock.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>  // declares the mask instructions' builtins
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

// Clang does not take the header's C boolean type in C++.
#if defined(__GLIBC__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>) && \
    (defined(__x86_64__) || defined(__i386__))
#include <sys/platform/x86.h>
#define DRUMWAV_HAVE_C_LIBRARY_CPU_FEATURES 1
#else
#define DRUMWAV_HAVE_C_LIBRARY_CPU_FEATURES 0
#endif

#include "synth/certify.h"
#include "synth/constants.h"
#include "synth/convert.h"
#include "synth/fastchain.h"
#include "synth/fastmath.h"
#include "synth/formulas.h"
#include "synth/noise.h"
#include "synth/noise_block.h"
#include "synth/state.h"
#include "synth/voice_span.h"

namespace synth::fast {

namespace {

// Blocks whose envelope start values are computed ahead, in one loop.
constexpr int stretch_blocks = 64;

// The offsets up to which the drums' sine phases 100*pi*i/44100 and
// 240*pi*(i + 5)/44100 stay at most sin_max_arg: the snare's stays inside the
// range of sin_half_turns, and synth/certify.h bounds both phases' errors up
// to there.
constexpr double bd_max_offset = fastmath::sin_max_arg * rate / hundred_pi - 1;
constexpr double sd_max_offset = fastmath::sin_max_arg * rate / two_forty_pi - 6;

[[gnu::always_inline]] inline void make_envelope(envelope& e, double c, std::int32_t length) {
  const double len = length;
  e.c = c;
  e.len = len;
  // Steps past the voice's end are never used; their exponents are clamped
  // into the kernel's range. In three loops, each without a branch, which
  // the compiler makes vector code (in one, it keeps the clamp as a branch).
  for (int j = 0; j < block; ++j) {
    e.step[j] = (c * j) / len;
  }
  for (int j = 0; j < block; ++j) {
    e.step[j] = std::min(e.step[j], fastmath::exp2_max_arg);
  }
  for (int j = 0; j < block; ++j) {
    e.step[j] = fastmath::exp2_neg(e.step[j]);
  }
  for (int j = 0; j < block; ++j) {
    e.step_single[j] = static_cast<float>(e.step[j]);
  }
}

// The envelope value at the start of each block of [lo, lo + count*block).
[[gnu::always_inline]] inline void block_starts(const envelope& e, std::int64_t lo, int count, double* P0) {
  // The offsets as doubles (exact: below 2^53), so that the loop vectorises.
  const double first = static_cast<double>(lo);
  for (int b = 0; b < count; ++b) {
    P0[b] = fastmath::exp2_neg((e.c * (first + b * static_cast<double>(block))) / e.len);
  }
}

// Runs block_fn(p, env, P0, i0, count, out + (i0 - lo)) over the blocks
// [i0, i0 + count) of [lo, hi), P0 being the envelope at i0; the start values
// are computed ahead, a stretch of blocks at a time, in one loop of their own.
template <auto block_fn, class Params, class Out>
[[gnu::always_inline]] inline void over_blocks(const Params& p, const envelope& env, std::int64_t lo,
                                               std::int64_t hi, Out* out) {
  constexpr std::int64_t stretch = std::int64_t{stretch_blocks} * block;  // samples
  for (std::int64_t s = lo; s < hi; s += stretch) {
    const std::int64_t s_end = std::min<std::int64_t>(hi, s + stretch);
    const int blocks = static_cast<int>((s_end - s + block - 1) / block);
    double P0[stretch_blocks];
    block_starts(env, s, blocks, P0);
    for (int b = 0; b < blocks; ++b) {
      const std::int64_t i0 = s + static_cast<std::int64_t>(b) * block;
      const int count = static_cast<int>(std::min<std::int64_t>(block, s_end - i0));
      block_fn(p, env, P0[b], i0, count, out + (i0 - lo));
    }
  }
}

// Settling a block's values
// -------------------------
// A voice's block is described by a Samples object with, for j < count:
//   fast(j)          the fast value of sample j, before truncation;
//   width            the certified half-width that covers every fast(j);
//   exactly(j, v)    true, with v, when value j is known exactly without the
//                    platform functions although its interval holds two
//                    integers (the hi-hats' whole exponents);
//   straightforward(j)  the value as the platform functions give it.
// settle truncates every value's interval in one loop and, only in blocks
// where some interval held two integers, recomputes those values the
// straightforward way. The measurement builds change only what happens to
// the uncertain values (fastblock.h).

// Recomputes each value whose interval held two integers (flag[j] nonzero,
// as settle found it) and that is not known exactly, and returns how many
// there were. Without the fallback (a measurement build) the lower end stays.
// Most such blocks hold one flagged value (a hi-hat's first sample, whose
// whole exponent makes it exact), so the flags are looked at eight at a time
// and single values only in a group that holds one.
template <class Samples>
[[gnu::always_inline]] inline std::uint64_t fall_back(const Samples& s, int count, const std::int32_t* flag,
                                                      std::int32_t* v) {
  constexpr int group = 8;
  std::uint64_t fallbacks = 0;
  for (int g = 0; g < count; g += group) {
    const int n = std::min(group, count - g);
    std::int32_t any = 0;
    for (int j = 0; j < n; ++j) {
      any |= flag[g + j];
    }
    if (any == 0) {
      continue;
    }
    for (int j = g; j < g + n; ++j) {
      if (flag[j] != 0 && !s.exactly(j, v[j])) {
        if constexpr (build_mode == mode::certified) {
          v[j] = to_i32(s.straightforward(j));
        }
        ++fallbacks;
      }
    }
  }
  return fallbacks;
}

// Forcing the fallback: every value straightforwardly, each certain one
// checked against it.
template <class Samples>
[[gnu::always_inline]] inline void recompute_all(const Samples& s, int count, std::int32_t* v,
                                                 counters& stats) {
  for (int j = 0; j < count; ++j) {
    std::int32_t certified = 0;
    const bool certain = certify::truncate(s.fast(j), s.width, certified) == 0 || s.exactly(j, certified);
    v[j] = to_i32(s.straightforward(j));
    stats.mismatches += (certain && certified != v[j]) ? 1 : 0;
  }
}

template <class Samples>
[[gnu::always_inline]] inline void settle(const Samples& s, int count, std::int32_t* v, counters& stats) {
  // flag[j]: nonzero when value j's interval holds two integers.
  std::int32_t flag[block];
  std::int32_t uncertain = 0;
#if defined(__wasm_simd128__)
  // Four values at a time, the same truncations as certify::truncate's:
  // each end truncated as a double, the two compared, and the lower one
  // made an integer (whole_to_i32_x4: they are below plain_limit).
  double y[block];
  for (int j = 0; j < count; ++j) {
    y[j] = s.fast(j);
  }
  {
    const v128_t e = wasm_f64x2_splat(s.width);
    v128_t any = wasm_i32x4_splat(0);
    int j = 0;
    for (; j + 4 <= count; j += 4) {
      const v128_t y0 = wasm_v128_load(y + j);
      const v128_t y1 = wasm_v128_load(y + j + 2);
      const v128_t lo0 = wasm_f64x2_trunc(wasm_f64x2_sub(y0, e));
      const v128_t lo1 = wasm_f64x2_trunc(wasm_f64x2_sub(y1, e));
      const v128_t hi0 = wasm_f64x2_trunc(wasm_f64x2_add(y0, e));
      const v128_t hi1 = wasm_f64x2_trunc(wasm_f64x2_add(y1, e));
      // All ones for each value whose ends truncate apart.
      const v128_t f =
          wasm_v128_not(wasm_i32x4_shuffle(wasm_f64x2_eq(lo0, hi0), wasm_f64x2_eq(lo1, hi1), 0, 2, 4, 6));
      const v128_t lo = whole_to_i32_x4(lo0, lo1);
      wasm_v128_store(v + j, lo);
      wasm_v128_store(flag + j, f);
      any = wasm_v128_or(any, f);
    }
    uncertain = wasm_v128_any_true(any) ? 1 : 0;
    for (; j < count; ++j) {
      flag[j] = certify::truncate(y[j], s.width, v[j]);
      uncertain |= flag[j];
    }
  }
#else
  for (int j = 0; j < count; ++j) {
    flag[j] = certify::truncate(s.fast(j), s.width, v[j]);
    uncertain |= flag[j];
  }
#endif
  const bool all_certain = uncertain == 0;
  std::uint64_t fallbacks = 0;
  if constexpr (build_mode == mode::force_fallback) {
    recompute_all(s, count, v, stats);
    fallbacks = static_cast<std::uint64_t>(count);
  } else if (!all_certain) {
    fallbacks = fall_back(s, count, flag, v);
  }
  stats.samples += static_cast<std::uint64_t>(count);
  stats.fallbacks += fallbacks;
}

// The next count draws of a block, with the AVX2 code where the AVX2 copy
// runs (the same draws either way: integer arithmetic).
[[gnu::always_inline]] inline void draw_noise(std::uint64_t& noise, bool avx2, std::int32_t* r, int count) {
#if defined(DRUMWAV_HAVE_AVX2_NOISE)
  if (avx2) {
    noise_block_avx2(noise, r, static_cast<std::size_t>(count));
    return;
  }
#else
  (void)avx2;
#endif
  noise_block(noise, r, static_cast<std::size_t>(count));
}

// The drums: one width for the voice, no exact shortcut.
struct drum_params {
  std::int32_t length;
  double scale;  // 32000*a*10/pi
  double width;  // certified half-width of the final value
  // The noise source the voice draws from (the bass drum draws none), and
  // the render's counts.
  std::uint64_t* noise;
  counters* stats;
  bool avx2_noise = false;  // draws with noise_block_avx2 (the AVX2 copy runs)
};

// The bass drum's shapes depend on the offset and the envelope alone.
struct shapes_only {};

[[gnu::always_inline]] inline void bd_shapes_block(const shapes_only& /*p*/, const envelope& env, double P0,
                                                   std::int64_t i0, int count, double* B) {
  // The inner values from the table of a quarter period (synth/fastchain.h),
  // A(i0 + j) = sign*A[+-j] in each of at most three runs. The sign goes
  // onto the envelope instead: every operation of bd_shape_fast is odd and
  // negation commutes with its roundings, so bd_shape_fast(-P, A) =
  // bd_shape_fast(P, -A) exactly.
  for (int j0 = 0; j0 < count;) {
    const chain::bd_inner_run A = chain::bd_inner_from(i0 + j0);
    const int n = std::min(count - j0, A.left);
    const double P0_signed = A.sign * P0;
    if (A.forward) {
      for (int j = 0; j < n; ++j) {
        B[j0 + j] = chain::bd_shape_fast(P0_signed * env.step[j0 + j], A.A[j]);
      }
    } else {
      for (int j = 0; j < n; ++j) {
        B[j0 + j] = chain::bd_shape_fast(P0_signed * env.step[j0 + j], *(A.A - j));
      }
    }
    j0 += n;
  }
}

// A drum block: the fast shapes (before the amplitude scale) of offsets
// base + j, one width for the voice, no value known exactly beforehand.
struct drum_samples {
  const drum_params& p;
  const double* shape;
  double base;
  double width;
  [[gnu::always_inline]] double fast(int j) const { return shape[j] * p.scale; }
  [[gnu::always_inline]] static bool exactly(int /*j*/, std::int32_t& /*v*/) { return false; }
};

struct bd_samples : drum_samples {
  double straightforward(int j) const {
    const double i = base + j;
    return bd_unscaled(i, p.length) * p.scale;
  }
};

// B points at the shape of offset i0.
[[gnu::always_inline]] inline void bd_scaled_range(const drum_params& p, const double* B, std::int64_t lo,
                                                   std::int64_t hi, std::int32_t* v) {
  for (std::int64_t i0 = lo; i0 < hi; i0 += block) {
    const int count = static_cast<int>(std::min<std::int64_t>(block, hi - i0));
    settle(bd_samples{{p, B + (i0 - lo), static_cast<double>(i0), p.width}}, count, v + (i0 - lo), *p.stats);
  }
}

// The snare's parameters: the drum's, the outer arctangent's coefficients
// with the amplitude scale folded in, and the phase steps of a block's
// offsets (chain::sd_step_turns).
struct sd_params {
  drum_params drum;
  chain::sd_value_coefficients value_q;
  std::array<double, block> step_turns;
};

// A snare block: the fast values y, and the noise draw r[j] of each sample
// for the straightforward values, which use noise_value itself.
struct sd_samples {
  const sd_params& p;
  const double* y;
  const std::int32_t* r;
  double base;
  double width;
  [[gnu::always_inline]] double fast(int j) const { return y[j]; }
  [[gnu::always_inline]] static bool exactly(int /*j*/, std::int32_t& /*v*/) { return false; }
  double straightforward(int j) const {
    const double i = base + j;
    return sd_unscaled(i, noise_value(r[j]), p.drum.length) * p.drum.scale;
  }
};

[[gnu::always_inline]] inline void sd_block(const sd_params& p, const envelope& env, double P0,
                                            std::int64_t i0, int count, std::int32_t* v) {
  // The stages run over count rounded up to a multiple of 64, 64 samples at
  // a time: loops of a fixed length, with no remainder of single samples.
  // The draws past count are zeros, the values made from them unused.
  constexpr int group = 64;
  static_assert(block % group == 0);
  const int n = (count + group - 1) / group * group;
  std::int32_t r[block];
  draw_noise(*p.drum.noise, p.drum.avx2_noise, r, count);
  for (int j = count; j < n; ++j) {
    r[j] = 0;
  }
  const double base = static_cast<double>(i0);
  const double start = chain::sd_start_turns(base);
  const fastmath::odd_coefficients<3> inner_q = chain::sd_inner_q(P0);
  // In stages over the block, each a loop with a short chain per sample, so
  // that the processor overlaps many samples at once: the reduced phase and
  // the noise part, the inner argument, the inner arctangent, the outer one.
  double f[block];
  double z[block];
  for (int g = 0; g < n; g += group) {
    for (int j = g; j < g + group; ++j) {
      f[j] = fastmath::reduce_half_turns(chain::sd_turns(start, p.step_turns[j], r[j]));
      z[j] = chain::sd_noise_part(r[j]);
    }
  }
  for (int g = 0; g < n; g += group) {
    for (int j = g; j < g + group; ++j) {
      z[j] = chain::sd_inner_arg(f[j], z[j]);
    }
  }
  double* A = f;
  for (int g = 0; g < n; g += group) {
    for (int j = g; j < g + group; ++j) {
      A[j] = chain::sd_inner_scaled(z[j], inner_q);
    }
  }
  double* y = z;
  for (int g = 0; g < n; g += group) {
    for (int j = g; j < g + group; ++j) {
      y[j] = chain::sd_value_fast(chain::sd_outer_arg_fast(env.step[j], A[j]), p.value_q);
    }
  }
  settle(sd_samples{p, y, r, base, p.drum.width}, count, v, *p.drum.stats);
}

struct hat_params {
  hat_envelope e;
  // The platform's pow gives exactly 2^-q at whole exponents, as exp2_neg does.
  bool whole_exact;
  double K_max;  // bound on |K|: |k_scale| times the level
  // The noise source the voice draws from (the bass drum draws none), and
  // the render's counts.
  std::uint64_t* noise;
  counters* stats;
  bool avx2_noise = false;  // draws with noise_block_avx2 (the AVX2 copy runs)
};

// A hi-hat value the double way, one sample at offset i with K = level*k.
// At a whole exponent the straightforward product is exp2_neg(q)*K exactly
// (exp2_neg is exact there, and so is the platform's pow, as checked), so it
// needs no interval: a hi-hat's first sample, whose m is k itself, never
// falls back.
[[gnu::always_inline]] inline bool hat_exactly(const hat_params& p, double i, double K, std::int32_t& v) {
  const double q = (p.e.halvings * i) / p.e.length;
  if (p.whole_exact && q == std::floor(q)) {
    v = to_i32(fastmath::exp2_neg(q) * K);
    return true;
  }
  return false;
}
inline double hat_straightforward(const hat_params& p, double i, double K) {
  return decay(p.e.halvings, i, p.e.length) * K;
}

// The hi-hat levels of a block: P = P0*step[j] and K = level*k for offsets
// base + j.
struct hat_samples {
  const hat_params& p;
  const envelope& env;
  double P0;
  const double* K;
  double base;
  double width;
  [[gnu::always_inline]] double fast(int j) const { return (P0 * env.step[j]) * K[j]; }
  bool exactly(int j, std::int32_t& v) const { return hat_exactly(p, base + j, K[j], v); }
  double straightforward(int j) const { return hat_straightforward(p, base + j, K[j]); }
};

// The integer noise k of draw r, as the straightforward evaluation makes it
// (noise_value_by_products equals noise_value for every draw). |k_scale| <
// plain_limit (checked by the callers): the plain conversion is to_i32.
[[gnu::always_inline]] inline std::int32_t hat_k(const hat_params& p, std::int32_t r) {
  return to_i32_in_range(p.e.k_scale * noise_value_by_products(r));
}
// K = level*k, which is k itself at level 1; not multiplying there keeps the
// closed hat's and the body's loops a multiplication shorter.
[[gnu::always_inline]] inline double hat_K(const hat_params& p, std::int32_t k) {
  return p.e.level == 1 ? k : p.e.level * k;
}

// The integer noise K of the block's next count draws, the plain way.
[[gnu::always_inline]] inline void hat_noise(const hat_params& p, double* K, int count) {
  std::int32_t r[block];
  noise_block(*p.noise, r, static_cast<std::size_t>(count));
  for (int j = 0; j < count; ++j) {
    K[j] = hat_K(p, hat_k(p, r[j]));
  }
}

[[gnu::always_inline]] inline void hat_block(const hat_params& p, const envelope& env, double P0,
                                             std::int64_t i0, int count, std::int32_t* m) {
  double K[block];
#if defined(DRUMWAV_HAVE_AVX2_NOISE)
  if (p.avx2_noise) {
    hat_noise_avx2(*p.noise, p.e.k_scale, p.e.level, K, static_cast<std::size_t>(count));
  } else
#endif
    hat_noise(p, K, count);
  // One width for the block: |y| <= P0*|K| <= P0*K_max, the steps being at
  // most 1, so it covers every value's |y|*hat_rel_width.
  const double width = P0 * p.K_max * certify::hat_rel_width;
  settle(hat_samples{p, env, P0, K, static_cast<double>(i0), width}, count, m, *p.stats);
}

// The level m of sample j of a block the double way, from its integer noise
// k: certified, else exact at a whole exponent, else straightforward (counted
// in platform). Forcing the fallback, the straightforward value, each
// certain one checked against it.
[[gnu::always_inline]] inline std::int32_t hat_level_double(const hat_params& p, const envelope& env,
                                                            double P0, double base, int j, std::int32_t k,
                                                            std::uint64_t& platform) {
  const double K = hat_K(p, k);
  std::int32_t m = 0;
  const bool certain =
      certify::truncate((P0 * env.step[j]) * K, P0 * p.K_max * certify::hat_rel_width, m) == 0 ||
      hat_exactly(p, base + j, K, m);
  if constexpr (build_mode == mode::force_fallback) {
    const std::int32_t want = to_i32(hat_straightforward(p, base + j, K));
    p.stats->mismatches += certain && m != want ? 1 : 0;
    ++platform;
    return want;
  } else if (build_mode == mode::certified && !certain) {
    m = to_i32(hat_straightforward(p, base + j, K));
    ++platform;
  }
  return m;
}

// Reduced hi-hat values in single precision
// ------------------------------------------
// Where |k_scale|*level < certify::single_limit, the reduced value t of a
// sample is the truncation of Y = y_ref/3 (synth/certify.h), which eight
// single-precision lanes give with one product per sample: fl(fl(A*s)*k),
// A = P0*level/3 for the block and s the step. A sample whose interval holds
// two integers takes the double evaluation, hat_level_double. The integer
// noise k comes from single precision too, certified the same way; a sample
// whose k is uncertain has it from noise_value_by_products, equal to
// noise_value for every draw, so it is the straightforward k.
using f32x8 = float __attribute__((vector_size(32)));
using i32x8 = std::int32_t __attribute__((vector_size(32)));
using u32x8 = std::uint32_t __attribute__((vector_size(32)));
using i16x8 = std::int16_t __attribute__((vector_size(16)));
constexpr int lanes = 8;

// The truncation of eight 32-bit integers to their low 16 bits (in range
// here, so the saturating narrowing is the same), with WebAssembly's vector
// instruction where the compiler would convert one lane at a time.
[[gnu::always_inline]] inline i16x8 to_i16x8(const i32x8& x) {
#if defined(__wasm_simd128__)
  using i32x4 = std::int32_t __attribute__((vector_size(16)));
  const auto low = reinterpret_cast<v128_t>(i32x4{x[0], x[1], x[2], x[3]});
  const auto high = reinterpret_cast<v128_t>(i32x4{x[4], x[5], x[6], x[7]});
  return reinterpret_cast<i16x8>(wasm_i16x8_narrow_i32x4(low, high));
#else
  return __builtin_convertvector(x, i16x8);
#endif
}

#if defined(__wasm_simd128__)
// The truncations of eight singles toward zero, as singles: one
// instruction a half.
[[gnu::always_inline]] inline void trunc_x8(const f32x8& x, f32x8& out) {
  using f32x4 = float __attribute__((vector_size(16)));
  const auto low =
      reinterpret_cast<f32x4>(wasm_f32x4_trunc(reinterpret_cast<v128_t>(f32x4{x[0], x[1], x[2], x[3]})));
  const auto high =
      reinterpret_cast<f32x4>(wasm_f32x4_trunc(reinterpret_cast<v128_t>(f32x4{x[4], x[5], x[6], x[7]})));
  out = __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}
#endif

// The lanes of a comparison's mask m (each all ones or zero) that are set,
// as the bits of a byte (lane l bit l):
// the processor's mask instruction, once for the eight lanes where GCC
// compiles the AVX2 copy (it checks the instruction set after inlining into
// the copy; Clang checks it in this function, so it takes the four-lane form
// twice), twice with SSE or WebAssembly's SIMD, a loop elsewhere.
template <bool avx2>
[[gnu::always_inline]] inline unsigned lane_bits(const i32x8& m) {
#if defined(__x86_64__) || defined(__i386__)
#if !defined(__clang__)
  if constexpr (avx2) {
    return static_cast<unsigned>(__builtin_ia32_movmskps256(reinterpret_cast<f32x8>(m)));
  }
#endif
  using f32x4 = float __attribute__((vector_size(16)));
  const f32x8 as_float = reinterpret_cast<f32x8>(m);
  const f32x4 low = __builtin_shufflevector(as_float, as_float, 0, 1, 2, 3);
  const f32x4 high = __builtin_shufflevector(as_float, as_float, 4, 5, 6, 7);
  return static_cast<unsigned>(__builtin_ia32_movmskps(low) | (__builtin_ia32_movmskps(high) << 4));
#elif defined(__wasm_simd128__)
  const auto low = reinterpret_cast<v128_t>(__builtin_shufflevector(m, m, 0, 1, 2, 3));
  const auto high = reinterpret_cast<v128_t>(__builtin_shufflevector(m, m, 4, 5, 6, 7));
  return static_cast<unsigned>(wasm_i32x4_bitmask(low) | (wasm_i32x4_bitmask(high) << 4));
#else
  unsigned bits = 0;
  for (int l = 0; l < lanes; ++l) {
    bits |= m[l] != 0 ? 1U << l : 0U;
  }
  return bits;
#endif
}

// The lanes in which a and b differ, as lane_bits gives them. GCC makes a
// comparison of vectors wider than the processor's one lane at a time,
// through memory, in the baseline copy: there x | -x, whose sign bit is set
// exactly where x = a ^ b is not zero, in operations it splits into the
// processor's own. The AVX2 copy, and Clang, compile the comparison well.
template <bool avx2>
[[gnu::always_inline]] inline unsigned lanes_differ(const i32x8& a, const i32x8& b) {
#if !defined(__clang__)
  if constexpr (!avx2) {
    const auto x = reinterpret_cast<u32x8>(a ^ b);
    return lane_bits<avx2>(reinterpret_cast<i32x8>(x | (0U - x)));
  }
#endif
  return ~lane_bits<avx2>(a == b) & 0xFFU;
}

// The certified truncation of eight singles' intervals [y - e, y + e], |y| +
// e below 2^22: the truncations of the lower ends into lower, and the lanes
// whose two ends truncate apart, as lane_bits gives them. WebAssembly
// converts singles to integers only with saturation, which the browser runs
// as several instructions: there each end is truncated as a single, the two
// compared, and the lower one made an integer by whole_singles_to_i32.
template <bool avx2>
[[gnu::always_inline]] inline unsigned truncate_x8(const f32x8& y, float e, i32x8& lower) {
#if defined(__wasm_simd128__)
  f32x8 lo;
  f32x8 hi;
  trunc_x8(y - e, lo);
  trunc_x8(y + e, hi);
  lower = whole_singles_to_i32<i32x8>(lo);
  return ~lane_bits<avx2>(lo == hi) & 0xFFU;
#else
  lower = __builtin_convertvector(y - e, i32x8);
  return lanes_differ<avx2>(lower, __builtin_convertvector(y + e, i32x8));
#endif
}

// The reduced values of a block into t[0 .. count rounded up to lanes).
template <bool avx2>
[[gnu::always_inline]] inline void hat_reduced_block(const hat_params& h, const envelope& env, double P0,
                                                     std::int64_t i0, int count, std::int16_t* t) {
  const int padded = (count + lanes - 1) / lanes * lanes;
  alignas(32) std::int32_t r[block];
  draw_noise(*h.noise, h.avx2_noise, r, count);
  std::fill(r + count, r + padded, 0);
  const double A = (P0 * h.e.level) / 3;
  const auto A_single = static_cast<float>(A);
  // A*|k_scale| bounds every |Y| of the block, |k| being at most |k_scale|.
  const auto E = static_cast<float>(A * std::fabs(h.e.k_scale) * certify::hat_single_rel);
  // In two loops, each with a short chain per sample, so that the processor
  // overlaps many samples at once. First the integer noise k as singles, in
  // single precision from w = 2r - D (certify::hat_k_single_rel), w formed
  // modulo 2^32 (it lies within 32 bits). |k_scale| < 2^21 (hat_reduced),
  // within truncate_x8's range.
  constexpr int word = 64;
  const auto b = static_cast<float>(h.e.k_scale / 2147483647.0);
  const auto E_k = static_cast<float>(std::fabs(h.e.k_scale) * certify::hat_k_single_rel);
  alignas(32) float k[block];
  // Bit j of k_uncertain[j / 64]: the interval of sample j's k holds two
  // integers.
  std::uint64_t k_uncertain[block / word] = {};
  for (int w = 0; w * word < padded; ++w) {
    std::uint64_t bits = 0;
    for (int g = w * word; g < std::min(padded, (w + 1) * word); g += lanes) {
      u32x8 draws;
      std::memcpy(&draws, r + g, sizeof draws);
      const auto signed_w = reinterpret_cast<i32x8>((draws << 1U) - 2147483647U);
      const f32x8 kp = __builtin_convertvector(signed_w, f32x8) * b;
      i32x8 k_int;
      bits |= static_cast<std::uint64_t>(truncate_x8<avx2>(kp, E_k, k_int)) << (g % word);
      const f32x8 kg = __builtin_convertvector(k_int, f32x8);
      std::memcpy(k + g, &kg, sizeof kg);
    }
    k_uncertain[w] = bits;
  }
  // The uncertain ones take hat_noise's double evaluation (the padding's
  // too: their draws are zero).
  for (int w = 0; w < block / word; ++w) {
    for (std::uint64_t bits = k_uncertain[w]; bits != 0; bits &= bits - 1) {
      const int j = w * word + std::countr_zero(bits);
      k[j] = static_cast<float>(hat_k(h, r[j]));
    }
  }
  // Bit j of uncertain[j / 64]: sample j's interval holds two integers.
  std::uint64_t uncertain[block / word] = {};
  for (int w = 0; w * word < padded; ++w) {
    std::uint64_t bits = 0;  // in a register: no chain through memory
    for (int g = w * word; g < std::min(padded, (w + 1) * word); g += lanes) {
      f32x8 s;
      f32x8 kg;
      std::memcpy(&s, env.step_single.data() + g, sizeof s);
      std::memcpy(&kg, k + g, sizeof kg);
      const f32x8 y = (A_single * s) * kg;
      // The lanes whose ends truncate alike are certain.
      i32x8 lo;
      bits |= static_cast<std::uint64_t>(truncate_x8<avx2>(y, E, lo)) << (g % word);
      const i16x8 t16 = to_i16x8(lo);
      std::memcpy(t + g, &t16, sizeof t16);
    }
    uncertain[w] = bits;
  }
  if (count < padded) {
    // The padding lanes are no samples.
    uncertain[(count - 1) / word] &= ~std::uint64_t{0} >> (word - 1 - (count - 1) % word);
  }
  const double base = static_cast<double>(i0);
  std::uint64_t platform = 0;
  if constexpr (build_mode == mode::force_fallback) {
    for (int j = 0; j < count; ++j) {
      const bool certain = ((uncertain[j / word] >> (j % word)) & 1U) == 0;
      const std::int32_t kj = hat_k(h, r[j]);
      h.stats->mismatches += static_cast<std::int32_t>(k[j]) != kj ? 1 : 0;
      const std::int16_t want = hat_reduce(to_i32(hat_straightforward(h, base + j, hat_K(h, kj))));
      h.stats->mismatches += (certain && t[j] != want) ? 1 : 0;
      t[j] = want;
    }
    platform = static_cast<std::uint64_t>(count);
  } else if constexpr (build_mode == mode::certified) {
    for (int w = 0; w < block / word; ++w) {
      for (std::uint64_t bits = uncertain[w]; bits != 0; bits &= bits - 1) {
        const int j = w * word + std::countr_zero(bits);
        t[j] = hat_reduce(hat_level_double(h, env, P0, base, j, static_cast<std::int32_t>(k[j]), platform));
      }
    }
  }
  h.stats->samples += static_cast<std::uint64_t>(count);
  h.stats->fallbacks += platform;
}

// The hi-hat filter and the mixing: adds t[j + 1] + 2*t[j] into the target
// (os or an exact target) at first + j, t being reduced values, in the
// mixing loop itself. |t + 2*t1| <= 32766.
struct filtered {
  const std::int16_t* t;
  [[gnu::always_inline]] std::int16_t operator[](std::size_t j) const {
    return static_cast<std::int16_t>(t[j + 1] + 2 * t[j]);
  }
};
template <class Target>
[[gnu::always_inline]] inline void filter_mix_range(Target& out, std::int64_t first, const std::int16_t* t,
                                                    std::int64_t count) {
  mix_span(out, first, filtered{t}, static_cast<std::size_t>(count));
}

// The drums' mixing: their values as the block code made them, into the
// target.
template <class Target>
[[gnu::always_inline]] inline void mix_range(Target& out, std::int64_t first, const std::int32_t* v,
                                             std::int64_t count) {
  mix_span(out, first, v, static_cast<std::size_t>(count));
}

// The two copies of the block code
// --------------------------------
// Each range function above is compiled once for the baseline instruction
// set and, on x86, once more for AVX2, by instantiating one of the two
// templates below with it. The range functions are forced inline, so each
// copy is compiled whole for its target; both perform the same IEEE
// operations in the same order.
template <auto range, class... Args>
void baseline_copy(Args&&... args) {
  range(args...);
}

#if defined(__x86_64__) || defined(__i386__)
#define DRUMWAV_HAVE_AVX2_COPY 1
template <auto range, class... Args>
[[gnu::target("avx2")]] void avx2_copy(Args&&... args) {
  range(args...);
}
#endif

bool cpu_has_avx2() {
#if defined(DRUMWAV_HAVE_AVX2_COPY) && DRUMWAV_HAVE_C_LIBRARY_CPU_FEATURES
  // What the C library found at its start (usable: the processor has it and
  // the system saves its registers); cheap enough to ask per call. The
  // compiler's own detection would ask the processor again at start-up, and
  // each such question is slow under a hypervisor.
  return CPU_FEATURE_ACTIVE(AVX2);
#elif defined(DRUMWAV_HAVE_AVX2_COPY)
  // Reads what the runtime found at start-up; cheap enough to ask per call.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

// Whether r's block code is the AVX2 copy.
bool runs_avx2(const render_state& r) { return r.isa == isa_choice::processor && cpu_has_avx2(); }

// Runs range(args...) with the copy of the block code that the render chose.
template <auto range, class... Args>
void run(const render_state& r, Args&&... args) {
#if defined(DRUMWAV_HAVE_AVX2_COPY)
  if (runs_avx2(r)) {
    avx2_copy<range>(args...);
    return;
  }
#else
  (void)r;
#endif
  baseline_copy<range>(args...);
}

// Every value straightforwardly, for the cases outside the fast path's range.
template <class Exact>
void all_exact(counters& stats, std::int64_t lo, std::int64_t hi, std::int32_t* out, Exact exact) {
  for (std::int64_t i = lo; i < hi; ++i) {
    out[i - lo] = to_i32(exact(i));
  }
  stats.samples += static_cast<std::uint64_t>(hi - lo);
  stats.fallbacks += static_cast<std::uint64_t>(hi - lo);
}

// The envelope of a voice, from the render's cache of the last few. The
// reference stays valid until the next call for the same render, which may
// replace one of the cache's envelopes: each caller uses it only within one
// run of the block code.
const envelope& envelope_for(render_state& r, double c, std::int32_t length) {
  envelope_cache& cache = r.envelopes;
  for (const envelope_cache::slot& s : cache.slots) {
    if (s.used && s.length == length && s.env.c == c) {
      return s.env;
    }
  }
  envelope_cache::slot& s = cache.slots[static_cast<std::size_t>(cache.next)];
  cache.next = (cache.next + 1) % envelope_cache::kept;
  run<make_envelope>(r, s.env, c, length);
  s.used = true;
  s.length = length;
  return s.env;
}

// The render's answer of fastmath::platform_pow_exact_at_integers, asked once.
bool pow_exact_at_integers(render_state& r) {
  if (r.pow_whole == 0) {
    r.pow_whole = fastmath::platform_pow_exact_at_integers() ? 1 : 2;
  }
  return r.pow_whole == 1;
}

}  // namespace

isa processor_isa() { return cpu_has_avx2() ? isa::avx2 : isa::baseline; }

double decay_above(double halvings, double i, std::int32_t length) {
  // |exp2_neg - 2^-q| <= exp2_rel_bound*2^-q and the platform within 2u of
  // 2^-q, both below exp2_rel_bound.
  return fastmath::exp2_neg((halvings * i) / length) * (1 + 4 * fastmath::exp2_rel_bound);
}

void bd_shapes(render_state& r, std::int32_t length, std::int64_t lo, std::int64_t hi, double* B) {
  if (lo >= hi) {
    return;
  }
  if (static_cast<double>(hi) > bd_max_offset) {
    for (std::int64_t i = lo; i < hi; ++i) {
      const auto x = static_cast<double>(i);
      B[i - lo] = bd_unscaled(x, length);
    }
    return;
  }
  run<over_blocks<bd_shapes_block, shapes_only, double>>(r, shapes_only{},
                                                         envelope_for(r, bd_halvings, length), lo, hi, B);
}

void bd_scaled(render_state& r, const double* B, std::int32_t length, float a, std::int64_t lo,
               std::int64_t hi, std::int32_t* v) {
  if (lo >= hi) {
    return;
  }
  const double scale = drum_scale(a);
  const drum_params p{length, scale, std::fabs(scale) * certify::bd_unit_width, nullptr, &r.stats};
  // |B| <= atan(0.1274) < 0.13 in both evaluations. Shapes beyond the kernels'
  // range were made the straightforward way and need no certificate either.
  if (!(std::isfinite(scale) && std::fabs(scale) * 0.13 + p.width < certify::plain_limit) ||
      static_cast<double>(hi) > bd_max_offset) {
    all_exact(r.stats, lo, hi, v, [&](std::int64_t i) {
      const auto x = static_cast<double>(i);
      return bd_unscaled(x, length) * scale;
    });
    return;
  }
  run<bd_scaled_range>(r, p, B, lo, hi, v);
}

void bd_values(render_state& r, std::int32_t length, float a, std::int64_t lo, std::int64_t hi,
               std::int32_t* v) {
  double B[stretch];
  for_each_stretch(lo, hi, [&](std::int64_t i, std::int64_t n) {
    bd_shapes(r, length, i, i + n, B);
    bd_scaled(r, B, length, a, i, i + n, v + (i - lo));
  });
}

void sd_values(render_state& r, std::uint64_t& noise, std::int32_t length, float a, std::int64_t lo,
               std::int64_t hi, std::int32_t* v) {
  if (lo >= hi) {
    return;
  }
  const double scale = drum_scale(a);
  sd_params p{{length, scale, std::fabs(scale) * certify::sd_unit_width, &noise, &r.stats, runs_avx2(r)},
              chain::sd_value_q(scale),
              {}};
  for (int j = 0; j < block; ++j) {
    p.step_turns[static_cast<std::size_t>(j)] = chain::sd_step_turns(j);
  }
  // |B| <= atan(0.0893) < 0.09 in both evaluations.
  const bool fast = std::isfinite(scale) && std::fabs(scale) * 0.09 + p.drum.width < certify::plain_limit &&
                    static_cast<double>(hi) <= sd_max_offset;
  if (!fast) {
    all_exact(r.stats, lo, hi, v, [&](std::int64_t i) {
      const auto x = static_cast<double>(i);
      return sd_unscaled(x, noise_value(noise_rand(noise)), length) * scale;
    });
    return;
  }
  run<over_blocks<sd_block, sd_params, std::int32_t>>(r, p, envelope_for(r, sd_halvings, length), lo, hi, v);
}

void hat_levels(render_state& r, std::uint64_t& noise, const hat_envelope& e, std::int64_t lo,
                std::int64_t hi, std::int32_t* m) {
  if (lo >= hi) {
    return;
  }
  // |K| <= |k| < 2^30 keeps the products and their intervals in range.
  if (!(std::fabs(e.k_scale) < certify::plain_limit)) {
    all_exact(r.stats, lo, hi, m, [&](std::int64_t i) {
      const double K = e.level * to_i32(e.k_scale * noise_value(noise_rand(noise)));
      return decay(e.halvings, static_cast<double>(i), e.length) * K;
    });
    return;
  }
  // |K| <= |k_scale|*level, and its rounding is covered by grow.
  const hat_params p{
      e,           pow_exact_at_integers(r), std::fabs(e.k_scale) * e.level * certify::grow, &noise, &r.stats,
      runs_avx2(r)};
  run<over_blocks<hat_block, hat_params, std::int32_t>>(r, p, envelope_for(r, e.halvings, e.length), lo, hi,
                                                        m);
}

void mix_values(render_state& r, std::int64_t first, const std::int32_t* v, std::int64_t count) {
  run<mix_range<render_state>>(r, r, first, v, count);
}

void mix_values(const render_state& r, exact_buffer& out, std::int64_t first, const std::int32_t* v,
                std::int64_t count) {
  run<mix_range<exact_buffer>>(r, out, first, v, count);
}

void hat_reduced(render_state& r, std::uint64_t& noise, const hat_envelope& e, std::int64_t lo,
                 std::int64_t hi, std::int16_t* t) {
  if (lo >= hi) {
    return;
  }
  // |k_scale| < 2^21 keeps the single-precision integer noise in range; with
  // the level above 0.22 (hho_tail_level) every voice of 16-bit levels has it.
  if (!(std::fabs(e.k_scale) * e.level < certify::single_limit && std::fabs(e.k_scale) < 0x1p21)) {
    // Levels that may leave 16 bits: the double evaluation, reduced.
    std::int32_t m[stretch];
    for_each_stretch(lo, hi, [&](std::int64_t i, std::int64_t n) {
      hat_levels(r, noise, e, i, i + n, m);
      for (std::int64_t j = 0; j < n; ++j) {
        t[i - lo + j] = hat_reduce(m[j]);
      }
    });
    return;
  }
  const bool avx2 = runs_avx2(r);
  const hat_params p{
      e, pow_exact_at_integers(r), std::fabs(e.k_scale) * e.level * certify::grow, &noise, &r.stats, avx2};
  const envelope& env = envelope_for(r, e.halvings, e.length);
#if defined(DRUMWAV_HAVE_AVX2_COPY)
  if (avx2) {
    avx2_copy<over_blocks<hat_reduced_block<true>, hat_params, std::int16_t>>(p, env, lo, hi, t);
    return;
  }
#endif
  baseline_copy<over_blocks<hat_reduced_block<false>, hat_params, std::int16_t>>(p, env, lo, hi, t);
}

void hat_filter_mix(render_state& r, std::int64_t first, const std::int16_t* t, std::int64_t count) {
  run<filter_mix_range<render_state>>(r, r, first, t, count);
}

void hat_filter_mix(const render_state& r, exact_buffer& out, std::int64_t first, const std::int16_t* t,
                    std::int64_t count) {
  run<filter_mix_range<exact_buffer>>(r, out, first, t, count);
}

}  // namespace synth::fast
