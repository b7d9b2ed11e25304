/*
 * Runs voices on a private render state with their output collected as 64-bit integers, and moves
 * the noise source temporarily.
 */
#include "check/exact_mix.h"

#include <cstdlib>
#include <new>

#include "synth/noise.h"

namespace check {

exact_render::exact_render()
    : state_(synth::make_render_state()),
      values_(static_cast<std::int64_t*>(std::calloc(synth::capacity, sizeof(std::int64_t)))),
      target_{values_} {
  // A constructor that throws never gets its destructor run, so values_ is freed here; free
  // accepts null.
  if (state_ == nullptr || values_ == nullptr) {
    std::free(values_);
    throw std::bad_alloc();
  }
}

exact_render::~exact_render() { std::free(values_); }

void exact_render::len(float length_ms, float b, float c) {
  script::add_sample(*state_, script::len_name, length_ms, b, c);
}

exact_render::range exact_render::render(const script::voice& v, std::int32_t start, std::int32_t length,
                                         float ampl) {
  // An inverted range to start from: a voice that writes nothing leaves lo >= hi.
  target_.lo = synth::capacity;
  target_.hi = 0;
  {
    const synth::exact_scope exact(*state_, target_);
    v.render(*state_, start, length, ampl);
  }
  return {target_.lo, target_.hi};
}

// saved_ is copied before the body overwrites r.noise; draws must not be negative, as the cast
// would make it huge.
noise_cursor::noise_cursor(synth::render_state& r, std::uint64_t state, std::int64_t draws)
    : r_(r), saved_(r.noise) {
  r.noise = state;
  synth::noise_skip(r.noise, static_cast<std::uint64_t>(draws));
}

noise_cursor::~noise_cursor() { r_.noise = saved_; }

}  // namespace check
