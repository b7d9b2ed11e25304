// The render state of the unit tests that drive the voices, the buffer and
// the writer directly: one per test process, in memory of its own, brought
// back to its start state by each test that uses it (synth::reset).
#pragma once

#include <new>

#include "synth/state.h"

inline synth::render_state& rs() {
  static const synth::state_ptr state = [] {
    synth::state_ptr s = synth::make_render_state();
    if (s == nullptr) {
      throw std::bad_alloc();
    }
    return s;
  }();
  return *state;
}
