#include "check/call_log.h"

#include <functional>

#include "script/commands.h"
#include "synth/bit_cast.h"

namespace check {

std::size_t call_log::numbers_hash::operator()(const numbers& n) const {
  const std::uint64_t x =
      (std::uint64_t{n.start_ms} << 32) ^ n.length_ms ^ (static_cast<std::uint64_t>(n.voice) << 30);
  return std::hash<std::uint64_t>()(x * 0x9E3779B97F4A7C15ULL);
}

// Seven bits a byte, low bits first; the high bit says more follow.
void call_log::put(std::uint64_t v) {
  while (v >= 0x80) {
    bytes_.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  bytes_.push_back(static_cast<std::uint8_t>(v));
}

std::uint64_t call_log::get(std::size_t& at) const {
  std::uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    const std::uint8_t b = bytes_[at++];
    v |= std::uint64_t{b & 0x7FU} << shift;
    if (b < 0x80) {
      return v;
    }
  }
}

// A call's first byte: below step_and_index, it is on the line after the
// previous call's and b is its index among the numbers seen; step_and_index
// is followed by the step in lines and the index + 1 (0: the numbers follow
// in full).
constexpr std::uint8_t step_and_index = 255;

void call_log::add(const voice_call& c) {
  const std::int64_t step = c.hit.line - last_line_;  // lines only grow
  last_line_ = c.hit.line;
  const numbers n{c.hit.voice, synth::bit_cast<std::uint32_t>(c.start_ms),
                  synth::bit_cast<std::uint32_t>(c.length_ms)};
  auto found = index_.find(n);
  if (found == index_.end() && seen_.size() < dictionary_size) {
    found = index_.emplace(n, static_cast<std::uint32_t>(seen_.size())).first;
    seen_.push_back(n);
  }
  if (found != index_.end() && step == 1 && found->second < step_and_index) {
    bytes_.push_back(static_cast<std::uint8_t>(found->second));
    return;
  }
  bytes_.push_back(step_and_index);
  put(static_cast<std::uint64_t>(step));
  if (found != index_.end()) {
    put(std::uint64_t{found->second} + 1);
    return;
  }
  put(0);
  put(static_cast<std::uint64_t>(c.hit.voice));
  put(n.start_ms);
  put(n.length_ms);
}

voice_call call_log::next(std::size_t& at, std::int64_t previous_line) const {
  voice_call c;
  const std::uint8_t b = bytes_[at++];
  std::uint64_t k = std::uint64_t{b} + 1;
  c.hit.line = previous_line + 1;
  if (b == step_and_index) {
    c.hit.line = previous_line + static_cast<std::int64_t>(get(at));
    k = get(at);
  }
  if (k > 0) {
    const numbers& n = seen_[k - 1];
    c.hit.voice = n.voice;
    c.start_ms = synth::bit_cast<float>(n.start_ms);
    c.length_ms = synth::bit_cast<float>(n.length_ms);
  } else {
    c.hit.voice = static_cast<synth::voice>(get(at));
    c.start_ms = synth::bit_cast<float>(static_cast<std::uint32_t>(get(at)));
    c.length_ms = synth::bit_cast<float>(static_cast<std::uint32_t>(get(at)));
  }
  c.hit.start = script::ms_to_samples(c.start_ms);
  c.hit.length = script::ms_to_samples(c.length_ms);
  return c;
}

}  // namespace check
