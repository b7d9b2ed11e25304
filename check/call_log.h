// The voice calls of a script as a later "len" needs them: what is needed to
// word "not heard" for each call that a "len" after it clears, in one byte a
// call when lines repeat: a call on the line after the previous call's, whose
// voice and numbers are among the first few hundred distinct ones seen, is the
// index of those alone.
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "check/check.h"

namespace check {

// Keeps a call's line, voice, start and duration: what is read back is a
// voice_call with those (its amplitude 0, its counts unset).
class call_log {
 public:
  void add(const voice_call& c);

  // Every call added so far is cleared by a "len" after it.
  void cleared_up_to_here() { cleared_end_ = bytes_.size(); }

  // Calls f with each cleared call, in line order.
  template <class F>
  void for_each_cleared(F f) const {
    std::size_t at = 0;
    std::int64_t line = 0;
    while (at < cleared_end_) {
      voice_call c = next(at, line);
      line = c.hit.line;
      f(c);
    }
  }

 private:
  // The numbers as bits: equal numbers are the same bits, NaN included.
  struct numbers {
    synth::voice voice;
    std::uint32_t start_ms;
    std::uint32_t length_ms;
    bool operator==(const numbers&) const = default;
  };
  struct numbers_hash {
    std::size_t operator()(const numbers& n) const;
  };
  void put(std::uint64_t v);
  std::uint64_t get(std::size_t& at) const;
  voice_call next(std::size_t& at, std::int64_t previous_line) const;

  // Distinct voices and numbers, as many as dictionary_size; calls with
  // others are written out in full.
  static constexpr std::size_t dictionary_size = 1 << 16;
  std::unordered_map<numbers, std::uint32_t, numbers_hash> index_;
  std::vector<numbers> seen_;
  // Bytes in pieces, so that growing never holds a copy of them all.
  std::deque<std::uint8_t> bytes_;
  std::size_t cleared_end_ = 0;
  std::int64_t last_line_ = 0;
};

}  // namespace check
