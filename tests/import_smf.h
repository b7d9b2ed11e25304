// Builds Standard MIDI Files byte by byte, for test fixtures, the example
// groove and the benchmark's large files. Writes what it is told, valid or
// not: the tests use it to make malformed files too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace smf {

using bytes = std::vector<std::uint8_t>;

inline void put16(bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

inline void put32(bytes& b, std::uint32_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xFFFFU);
}

// A variable-length number: seven bits a byte, most significant first.
inline void varlen(bytes& b, std::uint32_t v) {
  std::uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<std::uint8_t>(v & 0x7FU);
    v >>= 7;
  } while (v != 0);
  while (n > 1) {
    b.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80U));
  }
  b.push_back(groups[0]);
}

// The events of one track.
class track {
 public:
  // A raw event after a delta time.
  track& event(std::uint32_t delta, std::initializer_list<std::uint8_t> e) {
    varlen(b_, delta);
    b_.insert(b_.end(), e);
    return *this;
  }
  // channel 1..16
  track& note_on(std::uint32_t delta, int channel, int note, int velocity) {
    return event(delta, {static_cast<std::uint8_t>(0x90 + channel - 1), static_cast<std::uint8_t>(note),
                         static_cast<std::uint8_t>(velocity)});
  }
  track& note_off(std::uint32_t delta, int channel, int note) {
    return event(delta, {static_cast<std::uint8_t>(0x80 + channel - 1), static_cast<std::uint8_t>(note), 64});
  }
  // Data bytes alone, under the running status.
  track& running(std::uint32_t delta, int note, int velocity) {
    return event(delta, {static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity)});
  }
  track& tempo(std::uint32_t delta, std::uint32_t us_per_quarter) {
    return event(delta,
                 {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(us_per_quarter >> 16),
                  static_cast<std::uint8_t>(us_per_quarter >> 8), static_cast<std::uint8_t>(us_per_quarter)});
  }
  track& meta(std::uint32_t delta, std::uint8_t type, std::string_view data) {
    varlen(b_, delta);
    b_.push_back(0xFF);
    b_.push_back(type);
    varlen(b_, static_cast<std::uint32_t>(data.size()));
    b_.insert(b_.end(), data.begin(), data.end());
    return *this;
  }
  track& sysex(std::uint32_t delta, std::string_view data) {
    varlen(b_, delta);
    b_.push_back(0xF0);
    varlen(b_, static_cast<std::uint32_t>(data.size()));
    b_.insert(b_.end(), data.begin(), data.end());
    return *this;
  }
  track& end(std::uint32_t delta = 0) { return event(delta, {0xFF, 0x2F, 0x00}); }
  const bytes& data() const { return b_; }

 private:
  bytes b_;
};

// A chunk: four-letter id, 32-bit length, data.
inline void chunk(bytes& b, std::string_view id, const bytes& data) {
  b.insert(b.end(), id.begin(), id.end());
  put32(b, static_cast<std::uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
}

// division: ticks per quarter, or (0x10000 - frames * 256) | ticks per
// frame for SMPTE (smpte_division).
inline bytes file(int format, unsigned division, const std::vector<track>& tracks) {
  bytes b;
  bytes h;
  put16(h, static_cast<unsigned>(format));
  put16(h, static_cast<unsigned>(tracks.size()));
  put16(h, division);
  chunk(b, "MThd", h);
  for (const track& t : tracks) {
    chunk(b, "MTrk", t.data());
  }
  return b;
}

inline unsigned smpte_division(int frames, int ticks_per_frame) {
  return ((256U - static_cast<unsigned>(frames)) << 8) | static_cast<unsigned>(ticks_per_frame);
}

}  // namespace smf
