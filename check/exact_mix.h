// The one place where drumwav-check renders: the output's sample count as
// the "len" lines set it, the noise source as the voices draw from it, and
// the exact target each voice adds its full values into. The voices are the
// renderer's own (synth::add_exact), given this noise and this target
// explicitly; a render state lends them only its caches.
#pragma once

#include <cstdint>

#include "synth/voices.h"

namespace check {

// capacity 64-bit values, all 0. Taken zeroed from the system, so that pages
// no voice reaches are never touched: a short script costs no more than its
// voices.
class zeroed_buffer {
 public:
  zeroed_buffer();
  ~zeroed_buffer();
  zeroed_buffer(const zeroed_buffer&) = delete;
  zeroed_buffer& operator=(const zeroed_buffer&) = delete;

  std::int64_t* data() { return data_; }

 private:
  std::int64_t* data_;
};

// One script's render, from the start state.
class exact_render {
 public:
  exact_render();
  exact_render(const exact_render&) = delete;
  exact_render& operator=(const exact_render&) = delete;

  // The output's length in samples, as the "len" lines so far set it.
  std::int32_t steps() const { return steps_; }
  // The noise source's state: as the next voice will find it.
  std::uint64_t noise() const { return noise_; }

  // Acts on a "len" line of length_ms milliseconds.
  void len(float length_ms);

  // Renders one voice into the voice buffer, nothing wrapped, and returns
  // the positions [lo, hi) it may have written (lo >= hi if none). The
  // caller reads values() there and leaves them all 0 again.
  struct range {
    std::int64_t lo = 0;
    std::int64_t hi = 0;
  };
  range render(synth::voice v, std::int32_t start, std::int32_t length, float ampl);
  std::int64_t* values() { return values_.data(); }

  // The caches the voices' kernels use, for evaluating a voice's values
  // outside the buffer (check/values.h).
  synth::render_state& caches() { return *state_; }

 private:
  synth::state_ptr state_;
  std::int32_t steps_ = 0;
  std::uint64_t noise_ = 0;
  // The voice's values, all 0 between calls.
  zeroed_buffer values_;
  synth::exact_buffer target_;
};

}  // namespace check
