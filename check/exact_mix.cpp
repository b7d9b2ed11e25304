/*
 * Renders voices one at a time into a shared buffer of unwrapped 64-bit values, carrying the noise
 * state from call to call, so voices must come in script order and the caller must zero the
 * returned range in between.
 */
#include "check/exact_mix.h"

#include <cstdlib>
#include <new>

#include "script/commands.h"
#include "synth/state.h"

namespace check {

zeroed_buffer::zeroed_buffer()
    : data_(static_cast<std::int64_t*>(std::calloc(synth::capacity, sizeof(std::int64_t)))) {
  if (data_ == nullptr) {
    throw std::bad_alloc();
  }
}

zeroed_buffer::~zeroed_buffer() { std::free(data_); }

// values_ is declared before target_, so its memory exists when target_ takes the pointer.
exact_render::exact_render() : state_(synth::make_render_state()), target_{values_.data()} {
  if (state_ == nullptr) {
    throw std::bad_alloc();
  }
}

void exact_render::len(float length_ms) { steps_ = script::len_samples(length_ms); }

exact_render::range exact_render::render(synth::voice v, std::int32_t start, std::int32_t length,
                                         float ampl) {
  // Without this reset the returned range could still include an earlier voice's positions.
  target_.clear_range();
  synth::add_exact(*state_, v, noise_, target_, start, length, ampl);
  return {target_.lo, target_.hi};
}

}  // namespace check
