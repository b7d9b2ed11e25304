#include "reference.h"

#include <cmath>
#include <optional>
#include <span>

#include "oracle.h"
#include "synth/hold.h"
#include "wav/writer.h"

namespace reference {

namespace {

using oracle::next_noise;
using oracle::reduce;

}  // namespace

void gen_bd(std::int32_t start, std::int32_t length, double ampl) {
  const float a = static_cast<float>(ampl);
  for (std::int32_t i = 0; i < length; ++i) {
    synth::mix(static_cast<std::int64_t>(start) + i, oracle::bd_value(i, length, a));
  }
}

void gen_sd(std::int32_t start, std::int32_t length, double ampl) {
  const float a = static_cast<float>(ampl);
  for (std::int32_t i = 0; i < length; ++i) {
    const double n = next_noise();
    synth::mix(static_cast<std::int64_t>(start) + i, oracle::sd_value(i, n, length, a));
  }
}

void gen_hhc(std::int32_t start, std::int32_t length, double ampl) {
  const float a = static_cast<float>(ampl);
  std::int16_t t1 = 0;
  for (std::int32_t i = 0; i < length; ++i) {
    const std::int32_t k = oracle::hat_noise(next_noise(), a);
    const std::int16_t t = reduce(synth::to_i32(oracle::hhc_level(i, length, k)));
    synth::mix(static_cast<std::int64_t>(start) + i, t + 2 * t1);
    t1 = t;
  }
}

void gen_hho(std::int32_t start, std::int32_t length, double ampl) {
  if (length <= 0) {
    return;
  }
  const float a = static_cast<float>(ampl);
  const std::int64_t N = length;
  const std::int64_t J = 9 * N / 10;
  std::int16_t t1 = 0;
  for (std::int64_t i = 0; i <= J; ++i) {
    const std::int32_t k = oracle::hat_noise(next_noise(), a);
    const std::int16_t t = reduce(synth::to_i32(oracle::hho_body_level(static_cast<double>(i), length, k)));
    synth::mix(start + i, t + 2 * t1);
    t1 = t;
  }
  t1 = 0;
  const double L = oracle::hho_level_L(length);
  for (std::int64_t i = 0; i < N - J; ++i) {
    const std::int32_t k = oracle::hat_noise(next_noise(), a);
    const std::int16_t t =
        reduce(synth::to_i32(oracle::hho_tail_level(static_cast<double>(i), length, L, k)));
    synth::mix(start + J + i, t + 2 * t1);
    t1 = t;
  }
}

const script::voice_table voices = {{
    {"s_bd", gen_bd},
    {"s_hhc", gen_hhc},
    {"s_hho", gen_hho},
    {"s_sd", gen_sd},
}};

std::vector<std::uint8_t> render(const std::string& script, const script::voice_table& table, mixing how) {
  synth::reset();
  std::vector<std::uint8_t> bytes;
  {
    std::optional<synth::hold_scope> hold;
    if (how == mixing::held) {
      hold.emplace();
    }
    script::line_reader in(std::span(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()));
    if (script::read_com(in, table) == script::outcome::done) {
      bytes = wav::wav_bytes();
    }
    synth::drop_held();
  }
  synth::reset();
  return bytes;
}

}  // namespace reference
