#include "synth/fastblock.h"

#include <algorithm>
#include <cmath>

#include "synth/buffer.h"
#include "synth/certify.h"
#include "synth/constants.h"
#include "synth/convert.h"
#include "synth/fastchain.h"
#include "synth/fastmath.h"
#include "synth/formulas.h"
#include "synth/noise.h"
#include "synth/noise_block.h"

namespace synth::fast {

counters stats;

namespace {

// Samples per block: enough for the kernels of many samples to overlap, small
// enough for the block's arrays to stay in the first-level cache.
constexpr int block = 256;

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

[[gnu::always_inline]] inline void make_envelope_body(envelope& e, double c, std::int32_t length) {
  const double len = length;
  e.c = c;
  e.len = len;
  // Steps past the voice's end are never used; their exponents are clamped
  // into the kernel's range so that the loop has no branch.
  for (int j = 0; j < block; ++j) {
    e.step[j] = fastmath::exp2_neg(std::min((c * j) / len, fastmath::exp2_max_arg));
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

// The straightforward evaluations (synth/formulas.h), for the samples the
// bound cannot certify.
double bd_exact(double i, std::int32_t length, double scale) {
  return bd_shape(bd_decay(i, length), bd_inner(i)) * scale;
}
double sd_exact(double i, double n, std::int32_t length, double scale) {
  return sd_shape(sd_outer_arg(sd_decay(i, length), sd_inner(i, n))) * scale;
}

// The values v[0 .. count) of a block hold the lower ends of their certified
// intervals [y - e, y + e], and differ is nonzero when some interval held two
// integers. recheck(j, c) recomputes value j's interval the same way and
// returns whether it is certain, with its value in c; exact(j) is the
// straightforward value. Settles every uncertain value (or, forcing the
// fallback, every value) and counts; without the fallback, counts the values
// that would have needed it.
template <class Recheck, class Exact>
[[gnu::always_inline]] inline void settle(int count, std::int32_t* v, std::int32_t differ, Recheck recheck,
                                          Exact exact) {
  std::uint64_t fallbacks = 0;
  if constexpr (build_mode == mode::force_fallback) {
    for (int j = 0; j < count; ++j) {
      std::int32_t certified = 0;
      const bool certain = recheck(j, certified);
      v[j] = to_i32(exact(j));
      stats.mismatches += (certain && certified != v[j]) ? 1 : 0;
    }
    fallbacks = static_cast<std::uint64_t>(count);
  } else if (differ != 0) {
    for (int j = 0; j < count; ++j) {
      if (!recheck(j, v[j])) {
        // Without the fallback (a measurement build) the lower end stays.
        if constexpr (build_mode == mode::certified) {
          v[j] = to_i32(exact(j));
        }
        ++fallbacks;
      }
    }
  }
  stats.samples += static_cast<std::uint64_t>(count);
  stats.fallbacks += fallbacks;
}

// The certified interval of y with half-width e, truncated: its lower end
// goes to v, and the return value is nonzero when the ends differ.
[[gnu::always_inline]] inline std::int32_t interval(double y, double e, std::int32_t& v) {
  // |y| + e < 2^30 (plain_limit, checked by the callers).
  const std::int32_t lo = to_i32_in_range(y - e);
  const std::int32_t hi = to_i32_in_range(y + e);
  v = lo;
  return lo ^ hi;
}

struct drum_params {
  std::int32_t length;
  double scale;  // 32000*a*10/pi
  double width;  // certified half-width of the final value
  const envelope& env;
};

[[gnu::always_inline]] inline void bd_shapes_block(const envelope& env, double P0, std::int64_t i0, int count,
                                                   double* B) {
  // In stages over the block, so that the processor overlaps many samples.
  const double base = static_cast<double>(i0);
  double s[block];
  for (int j = 0; j < count; ++j) {
    s[j] = fastmath::sin_fast(chain::bd_argument(base + j));
  }
  for (int j = 0; j < count; ++j) {
    s[j] = chain::bd_inner_from_sin(s[j]);
  }
  for (int j = 0; j < count; ++j) {
    B[j] = chain::bd_shape_fast(P0 * env.step[j], s[j]);
  }
}

// B points at the shape of offset i0.
[[gnu::always_inline]] inline void bd_scaled_body(const drum_params& p, const double* B, std::int64_t i0,
                                                  int count, std::int32_t* v) {
  std::int32_t differ = 0;
  for (int j = 0; j < count; ++j) {
    differ |= interval(B[j] * p.scale, p.width, v[j]);
  }
  const double base = static_cast<double>(i0);
  settle(
      count, v, differ, [&](int j, std::int32_t& c) { return interval(B[j] * p.scale, p.width, c) == 0; },
      [&](int j) { return bd_exact(base + j, p.length, p.scale); });
}

// The snare's value at offset i with noise n and envelope P, before truncation.
[[gnu::always_inline]] inline double sd_fast(double i, double n, double P, double scale) {
  return chain::sd_shape_fast(sd_outer_arg(P, chain::sd_inner_fast(i, n))) * scale;
}

[[gnu::always_inline]] inline void sd_block(const drum_params& p, double P0, std::int64_t i0, int count,
                                            std::int32_t* v) {
  std::int32_t r[block];
  noise_block(r, static_cast<std::size_t>(count));
  const double base = static_cast<double>(i0);
  // In stages over the block, each a loop with a short chain per sample, so
  // that the processor overlaps many samples at once.
  double n[block];
  double x[block];
  double A[block];
  for (int j = 0; j < count; ++j) {
    n[j] = noise_value(r[j]);
    x[j] = sd_phase(base + j, n[j]);
  }
  for (int j = 0; j < count; ++j) {
    x[j] = fastmath::sin_fast(x[j]);
  }
  for (int j = 0; j < count; ++j) {
    A[j] = chain::sd_inner_from_sin(x[j], n[j]);
  }
  for (int j = 0; j < count; ++j) {
    A[j] = chain::sd_shape_fast(sd_outer_arg(P0 * p.env.step[j], A[j]));
  }
  std::int32_t differ = 0;
  for (int j = 0; j < count; ++j) {
    differ |= interval(A[j] * p.scale, p.width, v[j]);
  }
  settle(
      count, v, differ,
      [&](int j, std::int32_t& c) {
        return interval(sd_fast(base + j, n[j], P0 * p.env.step[j], p.scale), p.width, c) == 0;
      },
      [&](int j) { return sd_exact(base + j, n[j], p.length, p.scale); });
}

struct hat_params {
  hat_envelope e;
  // The platform's pow gives exactly 2^-q at whole exponents, as exp2_neg does.
  bool whole_exact;
  const envelope& env;
  double K_max;  // bound on |K|: |k_scale|, times the level when scaled
};

// K = k or level*k for a hi-hat sample from its noise value n. |k_scale| < 2^30
// (checked by the caller): the plain conversion is to_i32.
[[gnu::always_inline]] inline double hat_K(const hat_envelope& e, double n) {
  const std::int32_t k = to_i32_in_range(e.k_scale * n);
  return e.scaled ? e.level * k : static_cast<double>(k);
}

[[gnu::always_inline]] inline void hat_block(const hat_params& p, double P0, std::int64_t i0, int count,
                                             std::int32_t* m) {
  std::int32_t r[block];
  noise_block(r, static_cast<std::size_t>(count));
  // One width for the block: |y| <= P0*|K| <= P0*K_max, the steps being at
  // most 1, so it covers every value's |y|*hat_rel_width.
  const double e = P0 * p.K_max * certify::hat_rel_width;
  double K[block];
  for (int j = 0; j < count; ++j) {
    K[j] = hat_K(p.e, noise_value(r[j]));
  }
  std::int32_t differ = 0;
  for (int j = 0; j < count; ++j) {
    differ |= interval((P0 * p.env.step[j]) * K[j], e, m[j]);
  }
  const double base = static_cast<double>(i0);
  settle(
      count, m, differ,
      [&](int j, std::int32_t& c) {
        if (interval((P0 * p.env.step[j]) * K[j], e, c) == 0) {
          return true;
        }
        // At a whole exponent the straightforward product is exp2_neg(q)*K
        // exactly (exp2_neg is exact there, and so is the platform's pow, as
        // checked), so it needs no interval: a hi-hat's first sample, whose
        // m is k itself, never falls back.
        const double q = (p.e.c * (base + j)) / p.e.length;
        if (p.whole_exact && q == std::floor(q)) {
          c = to_i32(fastmath::exp2_neg(q) * K[j]);
          return true;
        }
        return false;
      },
      [&](int j) { return p.e.decay(base + j, p.e.length) * K[j]; });
}

// Runs block(P0, i0, count, out + (i0 - lo)) over the blocks of [lo, hi),
// with the envelope's block start values computed ahead, a stretch at a time,
// in one loop of their own.
#define DRUMWAV_OVER_BLOCKS(env, lo, hi, out, BLOCK_CALL)                                \
  for (std::int64_t s = (lo); s < (hi); s += stretch_blocks * block) {                   \
    const std::int64_t s_end = std::min<std::int64_t>((hi), s + stretch_blocks * block); \
    const int blocks = static_cast<int>((s_end - s + block - 1) / block);                \
    double P0s[stretch_blocks];                                                          \
    block_starts((env), s, blocks, P0s);                                                 \
    for (int b = 0; b < blocks; ++b) {                                                   \
      const std::int64_t i0 = s + static_cast<std::int64_t>(b) * block;                  \
      const int count = static_cast<int>(std::min<std::int64_t>(block, s_end - i0));     \
      const double P0 = P0s[b];                                                          \
      BLOCK_CALL;                                                                        \
    }                                                                                    \
  }

constexpr int stretch_blocks = 64;

// The range functions, each compiled twice: for the baseline instruction set
// and for AVX2. The bodies are forced inline so that each copy is compiled
// whole for its own target.
[[gnu::always_inline]] inline void bd_shapes_range(const envelope& env, std::int64_t lo, std::int64_t hi,
                                                   double* B) {
  DRUMWAV_OVER_BLOCKS(env, lo, hi, B, bd_shapes_block(env, P0, i0, count, B + (i0 - lo)))
}
[[gnu::always_inline]] inline void bd_scaled_range(const drum_params& p, const double* B, std::int64_t lo,
                                                   std::int64_t hi, std::int32_t* v) {
  for (std::int64_t i0 = lo; i0 < hi; i0 += block) {
    const int count = static_cast<int>(std::min<std::int64_t>(block, hi - i0));
    bd_scaled_body(p, B + (i0 - lo), i0, count, v + (i0 - lo));
  }
}
[[gnu::always_inline]] inline void sd_range(const drum_params& p, std::int64_t lo, std::int64_t hi,
                                            std::int32_t* v) {
  DRUMWAV_OVER_BLOCKS(p.env, lo, hi, v, sd_block(p, P0, i0, count, v + (i0 - lo)))
}
[[gnu::always_inline]] inline void hat_range(const hat_params& p, std::int64_t lo, std::int64_t hi,
                                             std::int32_t* m) {
  DRUMWAV_OVER_BLOCKS(p.env, lo, hi, m, hat_block(p, P0, i0, count, m + (i0 - lo)))
}

struct copies {
  void (*make_envelope)(envelope&, double, std::int32_t);
  void (*bd_shapes)(const envelope&, std::int64_t, std::int64_t, double*);
  void (*bd_scaled)(const drum_params&, const double*, std::int64_t, std::int64_t, std::int32_t*);
  void (*sd)(const drum_params&, std::int64_t, std::int64_t, std::int32_t*);
  void (*hat)(const hat_params&, std::int64_t, std::int64_t, std::int32_t*);
  void (*filter_mix)(std::int64_t, const std::int32_t*, std::int64_t);
};

// The hi-hat filter and the mixing: adds t + 2*t1 into os[first + j], t and
// t1 being the reduced values of m[j + 1] and m[j]. |t + 2*t1| <= 32766.
[[gnu::always_inline]] inline void filter_mix_range(std::int64_t first, const std::int32_t* m,
                                                    std::int64_t count) {
  constexpr std::int64_t chunk = 256;
  std::int16_t add[chunk];
  for (std::int64_t c = 0; c < count; c += chunk) {
    const std::int64_t n = std::min(chunk, count - c);
    for (std::int64_t j = 0; j < n; ++j) {
      add[j] = static_cast<std::int16_t>(hat_reduce(m[c + j + 1]) + 2 * hat_reduce(m[c + j]));
    }
    mix_span(first + c, add, static_cast<std::size_t>(n));
  }
}

namespace baseline {
void envelope_copy(envelope& e, double c, std::int32_t length) { make_envelope_body(e, c, length); }
void bd_shapes_copy(const envelope& env, std::int64_t lo, std::int64_t hi, double* B) {
  bd_shapes_range(env, lo, hi, B);
}
void bd_scaled_copy(const drum_params& p, const double* B, std::int64_t lo, std::int64_t hi,
                    std::int32_t* v) {
  bd_scaled_range(p, B, lo, hi, v);
}
void sd_copy(const drum_params& p, std::int64_t lo, std::int64_t hi, std::int32_t* v) {
  sd_range(p, lo, hi, v);
}
void hat_copy(const hat_params& p, std::int64_t lo, std::int64_t hi, std::int32_t* m) {
  hat_range(p, lo, hi, m);
}
void filter_mix_copy(std::int64_t first, const std::int32_t* m, std::int64_t count) {
  filter_mix_range(first, m, count);
}
constexpr copies all = {envelope_copy, bd_shapes_copy, bd_scaled_copy, sd_copy, hat_copy, filter_mix_copy};
}  // namespace baseline

#if defined(__x86_64__) || defined(__i386__)
#define DRUMWAV_HAVE_AVX2_COPY 1
namespace avx2 {
[[gnu::target("avx2")]] void envelope_copy(envelope& e, double c, std::int32_t length) {
  make_envelope_body(e, c, length);
}
[[gnu::target("avx2")]] void bd_shapes_copy(const envelope& env, std::int64_t lo, std::int64_t hi,
                                            double* B) {
  bd_shapes_range(env, lo, hi, B);
}
[[gnu::target("avx2")]] void bd_scaled_copy(const drum_params& p, const double* B, std::int64_t lo,
                                            std::int64_t hi, std::int32_t* v) {
  bd_scaled_range(p, B, lo, hi, v);
}
[[gnu::target("avx2")]] void sd_copy(const drum_params& p, std::int64_t lo, std::int64_t hi,
                                     std::int32_t* v) {
  sd_range(p, lo, hi, v);
}
[[gnu::target("avx2")]] void hat_copy(const hat_params& p, std::int64_t lo, std::int64_t hi,
                                      std::int32_t* m) {
  hat_range(p, lo, hi, m);
}
[[gnu::target("avx2")]] void filter_mix_copy(std::int64_t first, const std::int32_t* m, std::int64_t count) {
  filter_mix_range(first, m, count);
}
constexpr copies all = {envelope_copy, bd_shapes_copy, bd_scaled_copy, sd_copy, hat_copy, filter_mix_copy};
}  // namespace avx2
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

const copies& code() {
#if defined(DRUMWAV_HAVE_AVX2_COPY)
  return current == isa::avx2 ? avx2::all : baseline::all;
#else
  return baseline::all;
#endif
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

// The envelopes of the last few voices: voices of one length often follow
// each other, and an envelope depends on the halvings and the length alone.
const envelope& envelope_for(double c, std::int32_t length) {
  constexpr int kept = 8;
  struct slot {
    bool used;
    std::int32_t length;
    envelope env;
  };
  static slot slots[kept];
  static int next = 0;
  for (slot& s : slots) {
    if (s.used && s.length == length && s.env.c == c) {
      return s.env;
    }
  }
  slot& s = slots[next];
  next = (next + 1) % kept;
  code().make_envelope(s.env, c, length);
  s.used = true;
  s.length = length;
  return s.env;
}

}  // namespace

isa active_isa() { return current; }

void select_isa(isa which) { current = (which == isa::avx2 && cpu_has_avx2()) ? isa::avx2 : isa::baseline; }

double decay_above(double c, double i, std::int32_t length) {
  // |exp2_neg - 2^-q| <= exp2_rel_bound*2^-q and the platform within 2u of
  // 2^-q, both below exp2_rel_bound.
  return fastmath::exp2_neg((c * i) / length) * (1 + 4 * fastmath::exp2_rel_bound);
}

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
  code().bd_shapes(envelope_for(24.0, length), lo, hi, B);  // 24 halvings
}

void bd_scaled(const double* B, std::int32_t length, float a, std::int64_t lo, std::int64_t hi,
               std::int32_t* v) {
  if (lo >= hi) {
    return;
  }
  const double scale = drum_scale(a);
  const envelope none{};
  const drum_params p{length, scale, std::fabs(scale) * certify::bd_unit_width, none};
  // |B| <= atan(0.1274) < 0.13 in both evaluations. Shapes beyond the kernels'
  // range were made the straightforward way and need no certificate either.
  if (!(std::isfinite(scale) && std::fabs(scale) * 0.13 + p.width < plain_limit) ||
      static_cast<double>(hi) > bd_max_offset) {
    all_exact(lo, hi, v, [&](std::int64_t i) { return bd_exact(static_cast<double>(i), length, scale); });
    return;
  }
  code().bd_scaled(p, B, lo, hi, v);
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
  const double scale = drum_scale(a);
  const drum_params p{length, scale, std::fabs(scale) * certify::sd_unit_width,
                      envelope_for(18.0, length)};  // 18 halvings
  // |B| <= atan(0.0893) < 0.09 in both evaluations.
  const bool fast = std::isfinite(p.scale) && std::fabs(p.scale) * 0.09 + p.width < plain_limit &&
                    static_cast<double>(hi) <= sd_max_offset;
  if (!fast) {
    all_exact(lo, hi, v, [&](std::int64_t i) {
      return sd_exact(static_cast<double>(i), noise_value(noise_rand()), length, p.scale);
    });
    return;
  }
  code().sd(p, lo, hi, v);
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
  // |K| <= |k_scale|*level, and its rounding is covered by grow.
  const double K_max = std::fabs(e.k_scale) * (e.scaled ? e.level : 1.0) * certify::grow;
  const hat_params p{e, fastmath::platform_pow_exact_at_integers(), envelope_for(e.c, e.length), K_max};
  code().hat(p, lo, hi, m);
}

void hat_filter_mix(std::int64_t first, const std::int32_t* m, std::int64_t count) {
  code().filter_mix(first, m, count);
}

}  // namespace synth::fast
