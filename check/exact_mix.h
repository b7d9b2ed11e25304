// The one place where drumwav-check drives a render state: the buffer and its
// sample count, the noise source and the exact target. Everything else in
// check/ asks this file for a voice call's exact values or for the noise
// state.
#pragma once

#include <cstdint>

#include "script/commands.h"
#include "synth/state.h"

namespace check {

// One script's render, from the start state, into a render state of its own
// with the exact target installed for each voice call.
class exact_render {
 public:
  exact_render();
  ~exact_render();
  exact_render(const exact_render&) = delete;
  exact_render& operator=(const exact_render&) = delete;

  // The output's length in samples, as the "len" lines so far set it.
  std::int32_t steps() const { return state_->steps; }
  // The noise source's state: as the next voice call will find it.
  std::uint64_t noise() const { return state_->noise; }

  // Acts on a "len" line with its three numbers.
  void len(float length_ms, float b, float c);

  // Renders one voice call into the voice buffer, nothing wrapped, and
  // returns the positions [lo, hi) it may have written (lo >= hi if none).
  // The caller reads values() there and leaves them all 0 again.
  struct range {
    std::int64_t lo = 0;
    std::int64_t hi = 0;
  };
  range render(const script::voice& v, std::int32_t start, std::int32_t length, float ampl);
  std::int64_t* values() { return values_; }

  // The render state, for evaluating a voice's values outside the buffer
  // with the renderer's own kernels (check/values.h) under a noise_cursor.
  synth::render_state& state() { return *state_; }

 private:
  synth::state_ptr state_;
  // capacity 64-bit values, all 0 between calls, taken zeroed from the
  // system so that pages no voice reaches are never touched.
  std::int64_t* values_;
  synth::exact_buffer target_;
};

// The noise source of r standing `draws` draws after `state`, for evaluating
// a voice's values outside the buffer; r's own source is restored afterwards.
class noise_cursor {
 public:
  noise_cursor(synth::render_state& r, std::uint64_t state, std::int64_t draws);
  ~noise_cursor();
  noise_cursor(const noise_cursor&) = delete;
  noise_cursor& operator=(const noise_cursor&) = delete;

 private:
  synth::render_state& r_;
  std::uint64_t saved_;
};

}  // namespace check
