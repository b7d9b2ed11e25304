/*
 * Renders voices by walking every offset from 0 to the length, in or out of the buffer, and
 * handing each formula's result to synth::mix. The render functions run a whole script through a
 * command table, this one or another, and return the WAV bytes, so two tables can be compared on
 * the same script. Voices share the noise in the render state, so each result depends on the draws
 * made before it.
 */
#include "reference.h"

#include <cmath>
#include <optional>
#include <span>

#include "oracle.h"
#include "wav/writer.h"

namespace reference {

namespace {

using oracle::next_noise;
using oracle::reduce;

}  // namespace

// The position is widened before adding, since start + i can pass the 32-bit limit. A length of
// zero or less skips the loop, so the formula never divides by it.
void gen_bd(synth::render_state& r, std::int32_t start, std::int32_t length, double ampl) {
  const float a = static_cast<float>(ampl);
  for (std::int32_t i = 0; i < length; ++i) {
    synth::mix(r, static_cast<std::int64_t>(start) + i, oracle::bd_value(i, length, a));
  }
}

// The draw comes before the mix for every sample, even one outside the buffer, so later voices
// find the noise at the same point.
void gen_sd(synth::render_state& r, std::int32_t start, std::int32_t length, double ampl) {
  const float a = static_cast<float>(ampl);
  for (std::int32_t i = 0; i < length; ++i) {
    const double n = next_noise(r.noise);
    synth::mix(r, static_cast<std::int64_t>(start) + i, oracle::sd_value(i, n, length, a));
  }
}

void gen_hhc(synth::render_state& r, std::int32_t start, std::int32_t length, double ampl) {
  const float a = static_cast<float>(ampl);
  std::int16_t t1 = 0;
  for (std::int32_t i = 0; i < length; ++i) {
    const std::int32_t k = oracle::hat_noise(next_noise(r.noise), a);
    const std::int16_t t = reduce(synth::to_i32(oracle::hhc_level(i, length, k)));
    // Both terms are reduced values within ±10922, so the sum stays within ±32766. Reduced values
    // 100 then 50 mix 100, then 50 + 200 = 250.
    synth::mix(r, static_cast<std::int64_t>(start) + i, t + 2 * t1);
    t1 = t;
  }
}

void gen_hho(synth::render_state& r, std::int32_t start, std::int32_t length, double ampl) {
  if (length <= 0) {
    return;
  }
  const float a = static_cast<float>(ampl);
  const std::int64_t N = length;
  const std::int64_t J = 9 * N / 10;
  std::int16_t t1 = 0;
  for (std::int64_t i = 0; i <= J; ++i) {
    const std::int32_t k = oracle::hat_noise(next_noise(r.noise), a);
    const std::int16_t t = reduce(synth::to_i32(oracle::hho_body_level(static_cast<double>(i), length, k)));
    synth::mix(r, start + i, t + 2 * t1);
    t1 = t;
  }
  // The tail's filter must not see the body's last value, although its first sample falls on the
  // same position J.
  t1 = 0;
  const double L = oracle::hho_level_L(length);
  for (std::int64_t i = 0; i < N - J; ++i) {
    const std::int32_t k = oracle::hat_noise(next_noise(r.noise), a);
    const std::int16_t t =
        reduce(synth::to_i32(oracle::hho_tail_level(static_cast<double>(i), length, L, k)));
    synth::mix(r, start + J + i, t + 2 * t1);
    t1 = t;
  }
}

const script::command_table commands = script::with_renderers({{{gen_bd, gen_sd, gen_hhc, gen_hho}}});

std::vector<std::uint8_t> render(const std::string& script, const script::command_table& table,
                                 synth::fast::isa_choice isa, synth::fast::counters* stats) {
  const synth::state_ptr r = synth::make_render_state();
  r->isa = isa;
  script::line_reader in(std::span(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()));
  const bool done = script::read_com(*r, in, table) == script::outcome::done;
  // Counts are added even when the script stopped with an error, and they accumulate over calls
  // that share one stats object.
  if (stats != nullptr) {
    stats->samples += r->stats.samples;
    stats->fallbacks += r->stats.fallbacks;
    stats->mismatches += r->stats.mismatches;
  }
  return done ? wav::wav_bytes(*r) : std::vector<std::uint8_t>{};
}

// The reset comes first, not last, so after the call r still holds what the script left, including
// a partial mix if it stopped early.
std::vector<std::uint8_t> render(synth::render_state& r, const std::string& script,
                                 const script::command_table& table) {
  synth::reset(r);
  script::line_reader in(std::span(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()));
  const bool done = script::read_com(r, in, table) == script::outcome::done;
  return done ? wav::wav_bytes(r) : std::vector<std::uint8_t>{};
}

}  // namespace reference
