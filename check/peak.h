// The exact mix's peak, for the importer's wrap check and its gain fit: the
// script rendered exactly (check/exact_mix.h) and nothing else, no findings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "check/exact_mix.h"
#include "synth/voices.h"

namespace check {

struct mix_peak {
  std::int64_t wrapped = 0;  // output samples outside -32768 .. 32767
  std::int64_t peak = 0;     // largest magnitude of the exact mix in the output
};

// The peak of a script's output; zero for a script that stops drumwav.
mix_peak exact_peak(std::string_view script);

// One voice line as drumwav reads it: samples, and the amplitude as the
// single-precision number it reads from the line's text.
struct script_voice {
  synth::voice v = synth::voice::bd;
  std::int32_t start = 0;
  std::int32_t length = 0;
  float ampl = 0;
};

// A script whose first line is its only "len" and whose every other line is
// a voice, as drumwav-import writes them: its output length and its voices
// in order, or nothing for any other script (exact_peak reads those).
struct voice_script {
  std::int32_t steps = 0;
  std::vector<script_voice> voices;
};
std::optional<voice_script> read_voice_script(std::string_view script);

// exact_peak for such a script, rendering only the part of each voice that
// lies in the output, and bass drums that share their start, length and
// amplitude once for all: the bass drum draws no noise, so their values are
// the same. (The importer writes the hits of one start together.) Keeps its
// buffers from one script to the next, for a caller that renders the same
// voices at many gains.
class voice_peak {
 public:
  voice_peak() = default;
  voice_peak(const voice_peak&) = delete;
  voice_peak& operator=(const voice_peak&) = delete;

  mix_peak operator()(const voice_script& s);

 private:
  // Bass drums of one start and the same length and amplitude.
  struct drum_set {
    std::int32_t start = 0;
    std::int32_t length = 0;
    float ampl = 0;
    std::int64_t count = 0;
  };
  // At most this many sets wait at a time (a chord's velocities).
  static constexpr std::size_t max_drum_sets = 128;

  exact_render x_;  // lends its caches; its noise and length are not used
  zeroed_buffer mix_;
  zeroed_buffer one_;  // one bass drum's values, all 0 between uses
  std::array<drum_set, max_drum_sets> drums_{};
  std::size_t drum_sets_ = 0;
};

}  // namespace check
