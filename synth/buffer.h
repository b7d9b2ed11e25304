// The mix buffer: ten seconds of 16-bit samples into which every voice adds,
// and the count of its leading samples that form the output.
#pragma once

#include <array>
#include <cstdint>

namespace synth {

inline constexpr std::int32_t sample_rate = 44100;  // samples per second
inline constexpr std::int32_t capacity = 441000;    // 10 s at sample_rate

extern std::array<std::int16_t, capacity> os;
// Number of leading samples of os that form the output; set only by "len".
extern std::int32_t steps;

// Every sample of os at or beyond this index is zero. Renderers raise it as
// they mix; it lets clearing and writing skip the part of the buffer that no
// voice has reached, whose pages the process then never has to touch.
extern std::int32_t written_end;

// Makes os[first] .. os[end-1] part of the written region: the pages not yet
// touched are allocated in one request, so the first add into each costs no
// fault for the read and another for the write.
void claim(std::int64_t first, std::int64_t end);

// Zeroes os[0] .. os[steps-1]; samples at or beyond steps keep their values.
void clear_os();

// The mixing rule for one sample: adds the low 16 bits of v to s modulo
// 65536 (two's complement wraparound, no clipping).
inline void mix_into(std::int16_t& s, std::int32_t v) {
  const auto sum = static_cast<std::uint16_t>(static_cast<std::uint16_t>(s) + static_cast<std::uint16_t>(v));
  s = static_cast<std::int16_t>(sum);
}

// Mixes v into os[k]. Indices outside the buffer are ignored, so a caller may
// pass any position.
inline void mix(std::int64_t k, std::int32_t v) {
  if (k < 0 || k >= capacity) {
    return;
  }
  if (k >= written_end) {
    written_end = static_cast<std::int32_t>(k + 1);
  }
  mix_into(os[k], v);
}

// Mixes v[0] .. v[count-1] (16- or 32-bit values) into os[first] ..
// os[first+count-1], which must all lie inside the buffer. A loop the
// compiler can vectorise.
template <class Value>
inline void mix_span(std::int64_t first, const Value* v, std::size_t count) {
  if (first + static_cast<std::int64_t>(count) > written_end) {
    claim(first, first + static_cast<std::int64_t>(count));
  }
  std::int16_t* out = os.data() + first;
  for (std::size_t j = 0; j < count; ++j) {
    mix_into(out[j], v[j]);
  }
}

// Brings the buffer, the sample count and the noise source back to their
// start state, for callers that render more than one script per process.
void reset();

}  // namespace synth
