#include "reference.h"

#include <cmath>
#include <span>

#include "wav/writer.h"

namespace reference {

namespace {

constexpr double hundred_pi = 314.1592653589793;
constexpr double two_forty_pi = 753.9822368615503;
constexpr double ten_over_pi = 3.183098861837907;
constexpr double twenty_over_pi = 6.366197723675814;
constexpr double two_over_pi = 0.6366197723675814;

double next_noise() { return 2.0 * synth::noise_rand() / 2147483647.0 - 1.0; }

std::int16_t reduce(std::int32_t m) {
  const auto low = static_cast<std::int16_t>(static_cast<std::uint16_t>(m));
  return static_cast<std::int16_t>(low / 3);
}

}  // namespace

void gen_bd(std::int32_t start, std::int32_t length, double ampl) {
  const float a = static_cast<float>(ampl);
  for (std::int32_t i = 0; i < length; ++i) {
    const double x = (hundred_pi * i) / 44100;
    const double A = std::atan(std::sin(x) * 0.2);
    const double P = std::pow(0.5, 24.0 * i / length);
    const double B = std::atan(P * ((ten_over_pi * A) * 0.2));
    const std::int32_t v = synth::to_i32(B * (((32000.0 * a) * two_over_pi) * 5));
    synth::mix(static_cast<std::int64_t>(start) + i, v);
  }
}

void gen_sd(std::int32_t start, std::int32_t length, double ampl) {
  const float a = static_cast<float>(ampl);
  for (std::int32_t i = 0; i < length; ++i) {
    const double n = next_noise();
    const double x = ((i + n * 5) * two_forty_pi) / 44100;
    const double A = std::atan((std::sin(x) + 0.4 * n) * 0.05);
    const double P = std::pow(0.5, 18.0 * i / length);
    const double B = std::atan(P * ((twenty_over_pi * A) * 0.2));
    const std::int32_t v = synth::to_i32(B * (((32000.0 * a) * two_over_pi) * 5));
    synth::mix(static_cast<std::int64_t>(start) + i, v);
  }
}

void gen_hhc(std::int32_t start, std::int32_t length, double ampl) {
  const float a = static_cast<float>(ampl);
  std::int16_t t1 = 0;
  for (std::int32_t i = 0; i < length; ++i) {
    const double n = next_noise();
    const double P = std::pow(0.5, 24.0 * i / length);
    const std::int32_t k = synth::to_i32((32000.0 * a) * n);
    const std::int32_t m = synth::to_i32(P * k);
    const std::int16_t t = reduce(m);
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
    const double n = next_noise();
    const double P = std::pow(0.5, (2.4 * static_cast<double>(i)) / length);
    const std::int32_t k = synth::to_i32((32000.0 * a) * n);
    const std::int32_t m = synth::to_i32(P * k);
    const std::int16_t t = reduce(m);
    synth::mix(start + i, t + 2 * t1);
    t1 = t;
  }
  t1 = 0;
  const double L = std::pow(0.5, ((0.9 * static_cast<double>(N - 1)) * 2.4) / length);
  for (std::int64_t i = 0; i < N - J; ++i) {
    const double n = next_noise();
    const double R = std::pow(0.5, 24.0 * static_cast<double>(i) / length);
    const std::int32_t k = synth::to_i32((32000.0 * a) * n);
    const std::int32_t m = synth::to_i32(R * (L * k));
    const std::int16_t t = reduce(m);
    synth::mix(start + J + i, t + 2 * t1);
    t1 = t;
  }
}

const app::voice_table voices = {{
    {"s_bd", gen_bd},
    {"s_hhc", gen_hhc},
    {"s_hho", gen_hho},
    {"s_sd", gen_sd},
}};

std::vector<std::uint8_t> render(const std::string& script, const app::voice_table& table) {
  synth::reset();
  app::line_reader in(std::span(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()));
  const app::outcome o = app::read_com(in, table);
  std::vector<std::uint8_t> bytes;
  if (o == app::outcome::done) {
    bytes = wav::wav_bytes();
  }
  synth::reset();
  return bytes;
}

}  // namespace reference
