// The four drum voices: the synthesis subsystem's chief header, the one other
// folders include. synth/ owns the render state (synth/state.h, its data
// types at the bottom in synth/state_data.h), the noise source, the voices
// and their certified fast path, and includes only the standard library and
// the system's memory calls; every other folder builds on it.
//
// A renderer takes the render state it adds into (synth/state.h), a start
// index into its buffer os, a length in samples and an
// amplitude, and adds its samples into os[start] .. os[start+length-1] by the
// mixing rule. The amplitude is first rounded to single precision. A length of
// 0 or less renders nothing and draws no noise. Samples that fall outside the
// buffer are not written, but a voice always draws its full count of noise
// values, so the noise of later voices never depends on where earlier voices
// were placed. Only the samples that land in the buffer are computed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "synth/constants.h"
#include "synth/convert.h"
#include "synth/noise.h"
#include "synth/state.h"

namespace synth {

// The four voices, in the order in which reports list them and hits at the
// same sample are printed. The one enumeration of the voices: the script
// language binds each to its command name (script/commands.h).
enum class voice : std::uint8_t { bd, sd, hhc, hho };
inline constexpr int voice_count = 4;
inline constexpr std::array<voice, voice_count> all_voices = {voice::bd, voice::sd, voice::hhc, voice::hho};

// One value per voice, indexed by the voice: the one way to keep a table by
// voice (counts, notes, names).
template <class T>
struct per_voice : std::array<T, voice_count> {
  constexpr T& operator[](voice v) {
    return std::array<T, voice_count>::operator[](static_cast<std::size_t>(v));
  }
  constexpr const T& operator[](voice v) const {
    return std::array<T, voice_count>::operator[](static_cast<std::size_t>(v));
  }
};

using renderer = void (*)(render_state& r, std::int32_t start, std::int32_t length, double ampl);

// Bass drum: a 50 Hz sine saturated twice by arctangents under 24 halvings
// over its length. Draws no noise.
void gen_bd(render_state& r, std::int32_t start, std::int32_t length, double ampl);

// Snare drum: a noise-jittered 120 Hz sine plus noise, under 18 halvings.
// Draws one noise value per sample.
void gen_sd(render_state& r, std::int32_t start, std::int32_t length, double ampl);

// Closed hi-hat: integer noise under 24 halvings, reduced to a third and
// smoothed by a two-tap filter. Draws one noise value per sample.
void gen_hhc(render_state& r, std::int32_t start, std::int32_t length, double ampl);

// Open hi-hat: a slow body over nine tenths of the length, then a fast tail
// from the level the body reached. Draws length + 1 noise values.
void gen_hho(render_state& r, std::int32_t start, std::int32_t length, double ampl);

// The same voices for a checker: each adds its full values into an exact
// target (nothing wrapped) instead of os, and draws from `noise` instead of
// r's source. r lends only what the fast path keeps (the tables, the
// envelopes, the counts); its buffer, sample count and noise stay as they
// are. The values and draws are those of gen_*, bit for bit.
void exact_bd(render_state& r, exact_buffer& out, std::int32_t start, std::int32_t length, double ampl);
void exact_sd(render_state& r, std::uint64_t& noise, exact_buffer& out, std::int32_t start,
              std::int32_t length, double ampl);
void exact_hhc(render_state& r, std::uint64_t& noise, exact_buffer& out, std::int32_t start,
               std::int32_t length, double ampl);
void exact_hho(render_state& r, std::uint64_t& noise, exact_buffer& out, std::int32_t start,
               std::int32_t length, double ampl);

// The exact form of voice v.
inline void add_exact(render_state& r, voice v, std::uint64_t& noise, exact_buffer& out, std::int32_t start,
                      std::int32_t length, double ampl) {
  switch (v) {
    case voice::bd:
      exact_bd(r, out, start, length, ampl);
      return;
    case voice::sd:
      exact_sd(r, noise, out, start, length, ampl);
      return;
    case voice::hhc:
      exact_hhc(r, noise, out, start, length, ampl);
      return;
    case voice::hho:
      exact_hho(r, noise, out, start, length, ampl);
      return;
  }
}

}  // namespace synth
