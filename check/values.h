// A voice's values at offsets the mix buffer does not hold (before its start
// or beyond its end), evaluated one by one from the voices' formulas. Inside
// the buffer drumwav-check reads the renderers' own values from the exact
// mix; these serve only to tell whether a part of a voice that falls outside
// it would have sounded.
#pragma once

#include <cstdint>
#include <vector>

#include "synth/voices.h"

namespace check {

// The values voice kind `kind` of `length` samples at amplitude a adds at
// offsets [lo, hi), 0 <= lo <= hi <= length, when the noise source stands at
// `noise` as the voice begins. The open hi-hat's split offset holds both of
// its phases' values. r lends the renderer's kernels its caches; its noise
// source is not used.
std::vector<std::int64_t> voice_values(synth::render_state& r, synth::voice v, std::int32_t length, float a,
                                       std::uint64_t noise, std::int64_t lo, std::int64_t hi);

// The most offsets first_sound evaluates: 100 ms. A voice that stays silent
// for that long past where the buffer ends has, for a listener, ended.
inline constexpr std::int64_t sound_scan_limit = 4410;

// The first offset in [lo, hi) at which the voice's value is not 0, looking
// at no more than sound_scan_limit offsets from lo; -1 if none is found.
std::int64_t first_sound(synth::render_state& r, synth::voice v, std::int32_t length, float a,
                         std::uint64_t noise, std::int64_t lo, std::int64_t hi);

}  // namespace check
