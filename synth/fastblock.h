// Certified block evaluation of the voices' per-sample values: each value is
// computed with the fast kernels (synth/fastmath.h) and kept only when the
// error bound of synth/certify.h proves that it equals the straightforward
// evaluation; otherwise that one sample is recomputed with the platform's
// sin, atan and pow exactly as the straightforward renderer does. The result
// is therefore always the straightforward value, bit for bit.
//
// Samples are processed in blocks so that the kernels of consecutive samples
// run side by side (the compiler vectorises the loops); on processors with
// AVX2 a second copy of the same code, compiled for AVX2, is chosen at run
// time. Both copies perform the same IEEE operations in the same order, so
// their results are identical.
#pragma once

#include <cstdint>

#include "synth/state_data.h"

namespace synth {
struct render_state;
}

namespace synth::fast {

// The evaluation the renderers use, fixed at build time. force_fallback
// recomputes every sample with the platform functions (and checks every
// certified value against that recomputation); no_fallback keeps the fast
// value even where it is not certified, which is not exact and exists only to
// measure the cost of the certification.
enum class mode { certified, force_fallback, no_fallback };
#if defined(DRUMWAV_FORCE_FALLBACK)
inline constexpr mode build_mode = mode::force_fallback;
#elif defined(DRUMWAV_NO_FALLBACK)
inline constexpr mode build_mode = mode::no_fallback;
#else
inline constexpr mode build_mode = mode::certified;
#endif

// The instruction set of the block code: the baseline x86-64 one, or AVX2.
// Both copies perform the same IEEE operations in the same order, so the
// choice changes no value, only the speed.
enum class isa { baseline, avx2 };
// What the processor running this offers: AVX2 where it has it.
isa processor_isa();
// The copy a render uses is its isa_choice (synth/state_data.h): avx2 only
// where the processor has it.

// An upper bound on the decay pow(0.5, (halvings*i)/length) as the platform
// computes it, for 0 <= i < length and halvings <= 24: the fast kernel's
// value widened by its own error and the platform's ulp. For the silence
// cut-offs, which evaluate it at a few offsets per voice.
double decay_above(double halvings, double i, std::int32_t length);

// Bass drum shapes B (bd_shape, before the amplitude scale) for offsets
// [lo, hi) of a drum of `length` samples, into B[0 .. hi-lo), evaluated with
// the fast kernels, for the per-length table. They are not the
// straightforward doubles: bd_scaled certifies every value it makes from them.
void bd_shapes(render_state& r, std::int32_t length, std::int64_t lo, std::int64_t hi, double* B);

// Bass drum values v = trunc(B*scale), scale = 32000*a*10/pi, for offsets
// [lo, hi), from shapes made by bd_shapes (B[j] for offset lo + j), into
// v[0 .. hi-lo).
void bd_scaled(render_state& r, const double* B, std::int32_t length, float a, std::int64_t lo,
               std::int64_t hi, std::int32_t* v);

// Bass drum values without a table: bd_shapes and bd_scaled in one.
void bd_values(render_state& r, std::int32_t length, float a, std::int64_t lo, std::int64_t hi,
               std::int32_t* v);

// Snare values v for offsets [lo, hi) of a snare of `length` samples,
// drawing hi - lo noise values from `noise` in order, into v[0 .. hi-lo).
void sd_values(render_state& r, std::uint64_t& noise, std::int32_t length, float a, std::int64_t lo,
               std::int64_t hi, std::int32_t* v);

// A hi-hat phase's envelope: m = trunc(P * (level*k)), P =
// pow(0.5, (halvings*i)/length) and k = trunc(k_scale * noise). level is the
// open hat's tail level L, and 1 elsewhere (where level*k is k exactly).
struct hat_envelope {
  double halvings;      // over the voice length: 24 or 2.4
  std::int32_t length;  // the voice length N
  double k_scale;       // 32000*a
  double level = 1;     // L for the open hat's tail
};

// Hi-hat levels m for offsets [lo, hi), drawing hi - lo noise values from
// `noise` in order, into m[0 .. hi-lo).
void hat_levels(render_state& r, std::uint64_t& noise, const hat_envelope& e, std::int64_t lo,
                std::int64_t hi, std::int32_t* m);

// Mixes v[0 .. count) into os[first ..] by the mixing rule (synth/state.h's
// mix_span), with the block code's instruction set; the positions must lie
// inside the buffer. The second form adds them to an exact target.
void mix_values(render_state& r, std::int64_t first, const std::int32_t* v, std::int64_t count);
void mix_values(const render_state& r, exact_buffer& out, std::int64_t first, const std::int32_t* v,
                std::int64_t count);

// The reduced hi-hat values t[j] = hat_reduce(m) (synth/formulas.h) of the
// levels m for offsets [lo, hi), drawing hi - lo noise values from `noise`
// in order: hat_levels reduced, computed in single precision where the
// levels fit 16 bits. t has room for hi - lo + 7 values (those past hi - lo
// are left undefined).
void hat_reduced(render_state& r, std::uint64_t& noise, const hat_envelope& e, std::int64_t lo,
                 std::int64_t hi, std::int16_t* t);

// The hi-hat filter and mixing, with the block code's instruction set: adds
// t[j + 1] + 2*t[j] to os[first + j] for j < count, t being reduced values
// (t[j] the previous sample's). The positions must lie inside the buffer.
// The second form adds them to an exact target, with r's choice of
// instruction set.
void hat_filter_mix(render_state& r, std::int64_t first, const std::int16_t* t, std::int64_t count);
void hat_filter_mix(const render_state& r, exact_buffer& out, std::int64_t first, const std::int16_t* t,
                    std::int64_t count);

}  // namespace synth::fast
