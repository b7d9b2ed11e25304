// A hit: one voice command as drumwav acts on it, in samples. The one
// structure for a heard hit in the core: drumwav-check, drumwav-export and
// the C API (drumwav_hit mirrors it) share it; which hits are heard is
// decided in one place (check/heard.h).
#pragma once

#include <cstdint>

#include "synth/voices.h"

namespace script {

struct hit {
  synth::voice voice = synth::voice::bd;
  std::int32_t start = 0;   // first sample: trunc(44.1 * start ms)
  std::int32_t length = 0;  // samples: trunc(44.1 * duration ms)
  float ampl = 0;           // amplitude, as read (single precision)
  std::int64_t line = 0;    // 1-based, as line_reader counts
};

}  // namespace script
