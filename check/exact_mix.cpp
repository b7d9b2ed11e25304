#include "check/exact_mix.h"

#include <cstdlib>
#include <new>

#include "synth/buffer.h"
#include "synth/noise.h"

namespace check {

namespace {

// capacity 64-bit values, all 0, taken zeroed from the system so that pages
// no voice reaches are never touched. Kept for the process, as drumwav keeps
// its buffer; every render leaves it all 0.
std::int64_t* voice_buffer() {
  static std::int64_t* const data =
      static_cast<std::int64_t*>(std::calloc(synth::capacity, sizeof(std::int64_t)));
  if (data == nullptr) {
    throw std::bad_alloc();
  }
  return data;
}

synth::exact_buffer& target() {
  static synth::exact_buffer t{voice_buffer()};
  return t;
}

}  // namespace

exact_render::exact_render() { synth::reset(); }

exact_render::~exact_render() { synth::reset(); }

std::int32_t exact_render::steps() const { return synth::steps; }

std::uint64_t exact_render::noise() const { return synth::noise_state; }

void exact_render::len(float length_ms, float b, float c) {
  script::add_sample(script::len_name, length_ms, b, c);
}

exact_render::range exact_render::render(const script::voice& v, std::int32_t start, std::int32_t length,
                                         float ampl) {
  synth::exact_buffer& t = target();
  t.lo = synth::capacity;
  t.hi = 0;
  {
    const synth::exact_scope exact(t);
    v.render(start, length, ampl);
  }
  return {t.lo, t.hi};
}

std::int64_t* exact_render::values() { return voice_buffer(); }

noise_cursor::noise_cursor(std::uint64_t state, std::int64_t draws) : saved_(synth::noise_state) {
  synth::noise_state = state;
  synth::noise_skip(static_cast<std::uint64_t>(draws));
}

noise_cursor::~noise_cursor() { synth::noise_state = saved_; }

}  // namespace check
