// The one place where drumwav-check drives the renderer's state: the buffer
// and its sample count, the noise source and the exact target. Everything
// else in check/ asks this file for a voice call's exact values or for the
// noise state, so that a change in how the renderer keeps its state is made
// here alone.
#pragma once

#include <cstdint>

#include "script/commands.h"

namespace check {

// One script's render from the renderer's start state. At most one exists at
// a time; it leaves the renderer's state as it found it at the start.
class exact_render {
 public:
  exact_render();
  ~exact_render();
  exact_render(const exact_render&) = delete;
  exact_render& operator=(const exact_render&) = delete;

  // The output's length in samples, as the "len" lines so far set it.
  std::int32_t steps() const;
  // The noise source's state: as the next voice call will find it.
  std::uint64_t noise() const;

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
  std::int64_t* values();
};

// The noise source standing `draws` draws after `state`, for evaluating a
// voice's values outside the buffer. While it exists the renderer's noise
// source is borrowed; it is restored afterwards.
class noise_cursor {
 public:
  noise_cursor(std::uint64_t state, std::int64_t draws);
  ~noise_cursor();
  noise_cursor(const noise_cursor&) = delete;
  noise_cursor& operator=(const noise_cursor&) = delete;

 private:
  std::uint64_t saved_;
};

}  // namespace check
