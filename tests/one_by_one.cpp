/*
 * Mixes the four voices into a target while spending formula work almost only on offsets that land
 * in the buffer. Each voice body takes its window from inside(), evaluates the oracle formulas
 * there and, if it uses noise, burns the remaining draws with discard(). The bodies are templates,
 * so the gen_ functions and add_exact share them and differ only in target and noise state. Snare
 * and hi-hats advance that state, so calls must keep the script's order for the values to match
 * another renderer's.
 */
#include "one_by_one.h"

#include <algorithm>
#include <cmath>

#include "oracle.h"
#include "synth/voices.h"

namespace one_by_one {

namespace {

// Offsets [lo, hi) of a voice of `count` samples at `base` that land in the
// buffer, worked out independently of the program's own helper.
struct window {
  std::int64_t lo;
  std::int64_t hi;
};

// A base of -100 with 250 samples gives lo = 100 and hi = 250. The sums are 64-bit because a large
// start plus a long length exceeds 32 bits.
window inside(std::int64_t base, std::int64_t count) {
  const std::int64_t first = base;
  const std::int64_t last = base + count;  // one past
  const std::int64_t lo = std::max<std::int64_t>(first, 0) - base;
  const std::int64_t hi = std::min<std::int64_t>(last, synth::capacity) - base;
  // One fixed empty window tells callers that no offset is evaluated and that every draw is still
  // owed.
  if (count <= 0 || hi <= lo) {
    return {0, 0};
  }
  return {lo, hi};
}

// Draws and discards the values for offsets [from, to), one call each.
void discard(std::uint64_t& noise, std::int64_t from, std::int64_t to) {
  for (std::int64_t i = from; i < to; ++i) {
    synth::noise_rand(noise);
  }
}

using oracle::reduce;

// One hi-hat phase of `count` samples at `base`; m(i, k) is the enveloped
// integer noise of offset i.
template <class Target, class Level>
void hat_phase(std::uint64_t& noise, Target& out, std::int64_t base, std::int64_t count, double ampl,
               Level m) {
  const float a = static_cast<float>(ampl);
  const window w = inside(base, count);
  const auto t_of = [&](std::int64_t i) {
    const std::int32_t k = oracle::hat_noise(oracle::next_noise(noise), a);
    return reduce(synth::to_i32(m(static_cast<double>(i), k)));
  };
  std::int16_t t1 = 0;
  if (w.lo < w.hi) {
    // With lo = 100, 99 draws are thrown away and the 100th is evaluated for offset 99, which
    // leaves the noise where offset 100 expects it. At lo = 0 there is no previous sample and t1
    // stays 0.
    if (w.lo > 0) {
      discard(noise, 0, w.lo - 1);
      t1 = t_of(w.lo - 1);
    }
    for (std::int64_t i = w.lo; i < w.hi; ++i) {
      const std::int16_t t = t_of(i);
      synth::mix(out, base + i, t + 2 * t1);
      t1 = t;
    }
  }
  // Brings the total to count draws. An empty window has drawn nothing yet, so it starts from 0.
  discard(noise, w.lo < w.hi ? w.hi : 0, count);
}

template <class Target>
void bd_into(Target& out, std::int32_t start, std::int32_t length, double ampl) {
  const float a = static_cast<float>(ampl);
  const window w = inside(start, length);
  for (std::int64_t i = w.lo; i < w.hi; ++i) {
    synth::mix(out, start + i, oracle::bd_value(static_cast<double>(i), length, a));
  }
}

template <class Target>
void sd_into(std::uint64_t& noise, Target& out, std::int32_t start, std::int32_t length, double ampl) {
  const float a = static_cast<float>(ampl);
  const window w = inside(start, length);
  discard(noise, 0, w.lo);
  for (std::int64_t i = w.lo; i < w.hi; ++i) {
    const double n = oracle::next_noise(noise);
    synth::mix(out, start + i, oracle::sd_value(static_cast<double>(i), n, length, a));
  }
  discard(noise, w.lo < w.hi ? w.hi : w.lo, length);
}

template <class Target>
void hhc_into(std::uint64_t& noise, Target& out, std::int32_t start, std::int32_t length, double ampl) {
  hat_phase(noise, out, start, length, ampl,
            [length](double i, std::int32_t k) { return oracle::hhc_level(i, length, k); });
}

template <class Target>
void hho_into(std::uint64_t& noise, Target& out, std::int32_t start, std::int32_t length, double ampl) {
  // Length 0 would still give the body one sample (J + 1 = 1) and divide by zero in its envelope.
  if (length <= 0) {
    return;
  }
  const std::int64_t N = length;
  const std::int64_t J = 9 * N / 10;
  hat_phase(noise, out, start, J + 1, ampl,
            [length](double i, std::int32_t k) { return oracle::hho_body_level(i, length, k); });
  const double L = oracle::hho_level_L(length);
  // The tail starts on the body's last sample, so that position is mixed twice and N + 1 values
  // are drawn: N = 10 gives J = 9, ten body samples and one tail sample. Being a separate call, it
  // also starts its filter from zero.
  hat_phase(noise, out, std::int64_t{start} + J, N - J, ampl,
            [length, L](double i, std::int32_t k) { return oracle::hho_tail_level(i, length, L, k); });
}

}  // namespace

void gen_bd(synth::render_state& r, std::int32_t start, std::int32_t length, double ampl) {
  bd_into(r, start, length, ampl);
}
void gen_sd(synth::render_state& r, std::int32_t start, std::int32_t length, double ampl) {
  sd_into(r.noise, r, start, length, ampl);
}
void gen_hhc(synth::render_state& r, std::int32_t start, std::int32_t length, double ampl) {
  hhc_into(r.noise, r, start, length, ampl);
}
void gen_hho(synth::render_state& r, std::int32_t start, std::int32_t length, double ampl) {
  hho_into(r.noise, r, start, length, ampl);
}

void add_exact(synth::voice v, std::uint64_t& noise, synth::exact_buffer& out, std::int32_t start,
               std::int32_t length, double ampl) {
  switch (v) {
    case synth::voice::bd:
      bd_into(out, start, length, ampl);
      return;
    case synth::voice::sd:
      sd_into(noise, out, start, length, ampl);
      return;
    case synth::voice::hhc:
      hhc_into(noise, out, start, length, ampl);
      return;
    case synth::voice::hho:
      hho_into(noise, out, start, length, ampl);
      return;
  }
}

const script::command_table commands = script::with_renderers({{{gen_bd, gen_sd, gen_hhc, gen_hho}}});

}  // namespace one_by_one
