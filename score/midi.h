// The Standard MIDI File reader: formats 0 and 1, both time divisions, the
// tempo map, drum notes to hits. Reads untrusted bytes: every length is
// checked against what remains, memory is bounded whatever the file's size.
#pragma once

#include <cstdint>
#include <string_view>

#include "score/hits.h"
#include "score/import.h"
#include "score/source.h"

namespace score {

// At most this many set-tempo events in a file (16 bytes each as read, 32 in
// the tempo map).
inline constexpr std::size_t max_tempo_changes = 200'000;
// Microseconds per quarter note until the first set-tempo event: 120 bpm.
inline constexpr std::uint32_t default_tempo_us = 500'000;
// Ticks beyond this (about 2^56) are refused rather than risk overflow.
inline constexpr std::int64_t max_tick = std::int64_t{1} << 56;

// The voice General MIDI percussion note n plays here, if any.
bool gm_voice(int note, voice& v);
// The General MIDI percussion name of note n ("Crash Cymbal 1"), or "".
std::string_view gm_name(int note);

// Reads a MIDI file into hits; errors go to d. Returns the pattern's end in
// samples from the window's start when a track's end-of-track event lies
// after the last hit's start (the latest such end, clamped to the window);
// otherwise 0, and the pattern ends with its last hit's end, known once the
// open hats are cut (hits_end).
std::int64_t read_midi(const byte_source& src, const options& o, diagnostics& d, hit_list& hits);

}  // namespace score
