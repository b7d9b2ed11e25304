// The mix buffer: ten seconds of 16-bit samples into which every voice adds,
// and the count of its leading samples that form the output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "synth/constants.h"
#include "synth/per_thread.h"

namespace synth {

extern std::array<std::int16_t, capacity> os;
// Number of leading samples of os that form the output; set only by "len".
extern std::int32_t steps;

// Every sample of os at or beyond this index is zero. Renderers raise it as
// they mix; it lets clearing and writing skip the part of the buffer that no
// voice has reached, whose pages the process then never has to touch.
extern std::int32_t written_end;

// Makes os[first] .. os[end-1] part of the written region, end being above
// written_end: the pages not yet touched are allocated in one request, so the
// first add into each costs no fault for the read and another for the write.
void claim(std::int64_t first, std::int64_t end);

// Zeroes os[0] .. os[steps-1]; samples at or beyond steps keep their values.
// Voices held back (synth/hold.h) are first mixed into what remains.
void clear_os();

// Where the renderers on this thread mix: positions [lo, hi) of the output,
// whose values are data[0 .. hi-lo). By default the whole buffer, os itself
// (data is then nullptr, and mixing raises written_end); while the thread
// renders one window of the output from the voices held back (synth/hold.h),
// that window, in a buffer of its own.
struct mix_window {
  std::int64_t lo = 0;
  std::int64_t hi = capacity;
  std::int16_t* data = nullptr;
};
extern DRUMWAV_PER_THREAD constinit mix_window current_window;

// The mixing rule for one sample: adds the low 16 bits of v to s modulo
// 65536 (two's complement wraparound, no clipping).
inline void mix_into(std::int16_t& s, std::int32_t v) {
  const auto sum = static_cast<std::uint16_t>(static_cast<std::uint16_t>(s) + static_cast<std::uint16_t>(v));
  s = static_cast<std::int16_t>(sum);
}

// The exact target: a 64-bit buffer of capacity samples into which the voices
// add their full values, before any low 16 bits are taken. While one is
// installed (exact_scope) every renderer mixes into it instead of os, so a
// caller reads each voice's true values, and the sum of several voices, with
// nothing wrapped. It records the range of positions written since its last
// clear, so a caller can visit only those.
struct exact_buffer {
  std::int64_t* data = nullptr;  // capacity values
  std::int64_t lo = capacity;    // first position written, capacity if none
  std::int64_t hi = 0;           // one past the last position written

  void touch(std::int64_t first, std::int64_t end) {
    lo = first < lo ? first : lo;
    hi = end > hi ? end : hi;
  }
};

// The installed exact target, or nullptr: the voices mix into os.
extern exact_buffer* exact_target;

// Installs an exact target for the lifetime of the scope, then restores the
// previous one.
class exact_scope {
 public:
  explicit exact_scope(exact_buffer& target) : previous_(exact_target) { exact_target = &target; }
  ~exact_scope() { exact_target = previous_; }
  exact_scope(const exact_scope&) = delete;
  exact_scope& operator=(const exact_scope&) = delete;

 private:
  exact_buffer* previous_;
};

// Mixes v into os[k], or into the thread's current window or the exact
// target. Positions outside the buffer (or the window) are ignored, so a
// caller may pass any position.
inline void mix(std::int64_t k, std::int32_t v) {
  if (k < current_window.lo || k >= current_window.hi) {
    return;
  }
  if (current_window.data != nullptr) [[unlikely]] {
    mix_into(current_window.data[k - current_window.lo], v);
    return;
  }
  if (exact_target != nullptr) [[unlikely]] {
    exact_target->data[k] += v;
    exact_target->touch(k, k + 1);
    return;
  }
  if (k >= written_end) {
    written_end = static_cast<std::int32_t>(k + 1);
  }
  mix_into(os[k], v);
}

// Mixes v[0] .. v[count-1] (16- or 32-bit values) into os[first] ..
// os[first+count-1], which must all lie inside the buffer (or the thread's
// current window, into which they then go), or adds them to the exact target.
// A loop the compiler can vectorise; the target is chosen once per span, so a
// renderer pays two predictable branches per call.
template <class Value>
inline void mix_span(std::int64_t first, const Value* v, std::size_t count) {
  if (current_window.data != nullptr) {
    std::int16_t* out = current_window.data + (first - current_window.lo);
    for (std::size_t j = 0; j < count; ++j) {
      mix_into(out[j], v[j]);
    }
    return;
  }
  if (exact_target != nullptr) [[unlikely]] {
    std::int64_t* exact = exact_target->data + first;
    for (std::size_t j = 0; j < count; ++j) {
      exact[j] += v[j];
    }
    exact_target->touch(first, first + static_cast<std::int64_t>(count));
    return;
  }
  if (first + static_cast<std::int64_t>(count) > written_end) {
    claim(first, first + static_cast<std::int64_t>(count));
  }
  std::int16_t* out = os.data() + first;
  for (std::size_t j = 0; j < count; ++j) {
    mix_into(out[j], v[j]);
  }
}

// Brings the buffer, the sample count and the noise source back to their
// start state, and drops every voice held back, for callers that render more
// than one script per process.
void reset();

}  // namespace synth
