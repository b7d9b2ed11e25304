// Real-to-integer and real-to-single conversions with defined results for
// every input. A plain cast of an out-of-range double to an integer is
// undefined behaviour, so every such conversion in the program goes through
// to_i32.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "synth/constants.h"

namespace synth {

// Truncates toward zero to a 32-bit signed integer. Values beyond the 32-bit
// range saturate at its ends; NaN gives 0.
constexpr std::int32_t to_i32(double x) {
  if (x != x) {
    return 0;
  }
  // 2^31 is the first value whose truncation no longer fits; -2^31 - 1 the
  // first one below (-2147483648.9 still truncates to -2^31).
  if (x >= 2147483648.0) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (x <= -2147483649.0) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(x);
}

// to_i32 for a value its caller has proven to lie inside (-2^31, 2^31), where
// to_i32 is the plain truncation: without to_i32's range and NaN checks the
// block code's loops vectorise (synth/fastblock.cpp).
constexpr std::int32_t to_i32_in_range(double x) { return static_cast<std::int32_t>(x); }

#if defined(__x86_64__)
// to_i32_in_range of four values at once, for AVX2 code, given back as the
// doubles of the integers: the values must lie inside (-2^31, 2^31), where
// rounding toward zero to a whole double gives exactly the truncated integer
// (one instruction, where converting to integers and back takes four). A
// value in (-1, 0) gives -0, which equals 0 in every later product and
// truncation.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d to_i32_in_range_as_doubles(__m256d x) {
  return _mm256_round_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}
#endif

// to_i32 of whole singles of magnitude below 2^22, lane by lane, for a
// vector of singles F and one of 32-bit integers I of as many lanes: the
// low bits of their sums with 1.5*2^23, which are exact. For WebAssembly,
// which converts singles to integers only with saturation, several
// instructions in the browser; this is an addition and a subtraction.
template <class I, class F>
[[gnu::always_inline]] inline I whole_singles_to_i32(const F& x) {
  return reinterpret_cast<I>(x + 0x1.8p23F) - 0x4B400000;
}

#if defined(__wasm_simd128__)
// to_i32 of four whole doubles, a's two and then b's, each of magnitude
// below 2^31: the low halves of their sums with 1.5*2^52, which are exact
// for wholes below 2^51 in magnitude. WebAssembly converts doubles to
// integers only with saturation, which the browser runs as several
// instructions; this is an addition a pair and one shuffle.
[[gnu::always_inline]] inline v128_t whole_to_i32_x4(v128_t a, v128_t b) {
  const v128_t magic = wasm_f64x2_splat(0x1.8p52);
  return wasm_i32x4_shuffle(wasm_f64x2_add(a, magic), wasm_f64x2_add(b, magic), 0, 2, 4, 6);
}
#endif

// A script's time t in milliseconds (single precision) as a sample index:
// trunc(44.1 * t), the product formed in double precision, saturated to 32
// bits. The one conversion from milliseconds to samples.
constexpr std::int32_t ms_to_samples(float t) { return to_i32(samples_per_ms * static_cast<double>(t)); }

// Rounds an amplitude to single precision, as every renderer does first.
// IEEE conversion: magnitudes beyond the single range become infinities.
inline float to_single(double x) { return static_cast<float>(x); }

}  // namespace synth
