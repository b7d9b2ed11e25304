// The mix buffer's bookkeeping of the region voices have reached: clearing
// and writing skip what lies beyond it, so every sequence of mixes and "len"
// clears must still leave the buffer, and write the file, exactly as the plain
// rule would (every add wraps modulo 65536, "len" zeroes os[0..steps-1]).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "run_program.h"
#include "synth/state.h"
#include "test_state.h"
#include "wav/writer.h"

namespace {

struct step {
  enum class kind { span, one, len } what;
  std::int64_t first = 0;  // span and one: where; len: the new steps
  std::int64_t count = 0;  // span: how many samples
};

// The plain model of the buffer.
struct model {
  std::vector<std::int16_t> os = std::vector<std::int16_t>(synth::capacity, 0);
  std::int32_t steps = 0;

  void add(std::int64_t k, std::int32_t v) {
    if (k >= 0 && k < synth::capacity) {
      os[k] = static_cast<std::int16_t>(static_cast<std::uint16_t>(os[k]) + static_cast<std::uint16_t>(v));
    }
  }
};

// A value that differs from sample to sample and wraps now and then.
std::int32_t value_at(std::int64_t k) { return static_cast<std::int32_t>((k * 40503) % 90001) - 45000; }

struct buffer_case {
  std::string what;
  std::vector<step> steps;
};

TEST(MixBuffer, ClearsAndWritesAsThePlainRule) {
  using k = step::kind;
  const std::vector<buffer_case> cases = {
      {"nothing mixed, full length", {{k::len, synth::capacity}}},
      {"a voice, then a shorter len clears only its head", {{k::span, 1000, 30000}, {k::len, 9000}}},
      {"a shorter len, then a longer one clears all",
       {{k::span, 1000, 30000}, {k::len, 9000}, {k::len, 50000}}},
      {"len first, voice after it, gap before it", {{k::len, 441000}, {k::span, 200000, 5000}}},
      {"voices far apart leave zero pages between them",
       {{k::span, 10, 100}, {k::span, 300000, 7000}, {k::span, 100000, 3}, {k::len, 400000}}},
      {"a voice ending at the buffer's end", {{k::span, 440000, 1000}, {k::len, synth::capacity}}},
      {"spans cut across page boundaries, overlapping",
       {{k::span, 2047, 2}, {k::span, 2048, 4097}, {k::span, 1, 12000}, {k::len, 20000}}},
      {"single mixes, also beyond the written region and outside the buffer",
       {{k::one, 5}, {k::one, 440999}, {k::one, -1}, {k::one, 441000}, {k::len, synth::capacity}}},
      {"len to zero, then voices, then a len below them",
       {{k::span, 0, 441000}, {k::len, 0}, {k::span, 50000, 100}, {k::len, 40000}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    synth::reset(rs());
    model m;
    for (const step& s : c.steps) {
      switch (s.what) {
        case k::span: {
          std::vector<std::int32_t> v(static_cast<std::size_t>(s.count));
          for (std::int64_t j = 0; j < s.count; ++j) {
            v[static_cast<std::size_t>(j)] = value_at(s.first + j);
            m.add(s.first + j, value_at(s.first + j));
          }
          synth::mix_span(rs(), s.first, v.data(), v.size());
          break;
        }
        case k::one:
          synth::mix(rs(), s.first, value_at(s.first));
          m.add(s.first, value_at(s.first));
          break;
        case k::len:
          rs().steps = static_cast<std::int32_t>(s.first);
          synth::clear_os(rs());
          m.steps = rs().steps;
          std::fill_n(m.os.begin(), m.steps, std::int16_t{0});
          break;
      }
    }
    ASSERT_TRUE(std::vector<std::int16_t>(rs().os.begin(), rs().os.end()) == m.os);
    std::vector<std::uint8_t> want(wav::header_size);
    const auto h = wav::header(m.steps);
    std::copy(h.begin(), h.end(), want.begin());
    for (std::int32_t i = 0; i < m.steps; ++i) {
      const auto u = static_cast<std::uint16_t>(m.os[i]);
      want.push_back(static_cast<std::uint8_t>(u & 0xFF));
      want.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    EXPECT_TRUE(wav::wav_bytes(rs()) == want);
    testing_support::temp_dir dir;
    const std::string path = dir.file("out.wav");
    wav::output out;
    ASSERT_EQ(wav::initwav(out, path.c_str(), rs()), 0);
    ASSERT_EQ(wav::writewav(out, rs()), 0);
    EXPECT_TRUE(testing_support::read_file(path) == want);
  }
  synth::reset(rs());
}

}  // namespace
