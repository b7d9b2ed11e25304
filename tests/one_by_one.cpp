#include "one_by_one.h"

#include <algorithm>
#include <cmath>

#include "synth/voices.h"

namespace one_by_one {

namespace {

constexpr double hundred_pi = 314.1592653589793;
constexpr double two_forty_pi = 753.9822368615503;
constexpr double ten_over_pi = 3.183098861837907;
constexpr double twenty_over_pi = 6.366197723675814;
constexpr double two_over_pi = 0.6366197723675814;

// Offsets [lo, hi) of a voice of `count` samples at `base` that land in the
// buffer, worked out independently of the program's own helper.
struct window {
  std::int64_t lo;
  std::int64_t hi;
};

window inside(std::int64_t base, std::int64_t count) {
  const std::int64_t first = base;
  const std::int64_t last = base + count;  // one past
  const std::int64_t lo = std::max<std::int64_t>(first, 0) - base;
  const std::int64_t hi = std::min<std::int64_t>(last, synth::capacity) - base;
  if (count <= 0 || hi <= lo) {
    return {0, 0};
  }
  return {lo, hi};
}

// Draws and discards the values for offsets [from, to), one call each.
void discard(std::int64_t from, std::int64_t to) {
  for (std::int64_t i = from; i < to; ++i) {
    synth::noise_rand();
  }
}

double noise() { return 2.0 * synth::noise_rand() / 2147483647.0 - 1.0; }

std::int16_t reduce(std::int32_t m) {
  const auto low = static_cast<std::int16_t>(static_cast<std::uint16_t>(m));
  return static_cast<std::int16_t>(low / 3);
}

// One hi-hat phase of `count` samples at `base`; m(i, k) is the enveloped
// integer noise of offset i.
template <class Level>
void hat_phase(std::int64_t base, std::int64_t count, double ampl, Level m) {
  const float a = static_cast<float>(ampl);
  const window w = inside(base, count);
  const auto t_of = [&](std::int64_t i) {
    const std::int32_t k = synth::to_i32((32000.0 * a) * noise());
    return reduce(synth::to_i32(m(static_cast<double>(i), k)));
  };
  std::int16_t t1 = 0;
  if (w.lo < w.hi) {
    if (w.lo > 0) {
      discard(0, w.lo - 1);
      t1 = t_of(w.lo - 1);
    }
    for (std::int64_t i = w.lo; i < w.hi; ++i) {
      const std::int16_t t = t_of(i);
      synth::mix(base + i, t + 2 * t1);
      t1 = t;
    }
  }
  discard(w.lo < w.hi ? w.hi : 0, count);
}

}  // namespace

void gen_bd(std::int32_t start, std::int32_t length, double ampl) {
  const float a = static_cast<float>(ampl);
  const window w = inside(start, length);
  for (std::int64_t i = w.lo; i < w.hi; ++i) {
    const double di = static_cast<double>(i);
    const double x = (hundred_pi * di) / 44100;
    const double A = std::atan(std::sin(x) * 0.2);
    const double P = std::pow(0.5, 24.0 * di / length);
    const double B = std::atan(P * ((ten_over_pi * A) * 0.2));
    synth::mix(start + i, synth::to_i32(B * (((32000.0 * a) * two_over_pi) * 5)));
  }
}

void gen_sd(std::int32_t start, std::int32_t length, double ampl) {
  const float a = static_cast<float>(ampl);
  const window w = inside(start, length);
  discard(0, w.lo);
  for (std::int64_t i = w.lo; i < w.hi; ++i) {
    const double di = static_cast<double>(i);
    const double n = noise();
    const double x = ((di + n * 5) * two_forty_pi) / 44100;
    const double A = std::atan((std::sin(x) + 0.4 * n) * 0.05);
    const double P = std::pow(0.5, 18.0 * di / length);
    const double B = std::atan(P * ((twenty_over_pi * A) * 0.2));
    synth::mix(start + i, synth::to_i32(B * (((32000.0 * a) * two_over_pi) * 5)));
  }
  discard(w.lo < w.hi ? w.hi : w.lo, length);
}

void gen_hhc(std::int32_t start, std::int32_t length, double ampl) {
  const double n = length;
  hat_phase(start, length, ampl, [n](double i, std::int32_t k) { return std::pow(0.5, 24.0 * i / n) * k; });
}

void gen_hho(std::int32_t start, std::int32_t length, double ampl) {
  if (length <= 0) {
    return;
  }
  const std::int64_t N = length;
  const std::int64_t J = 9 * N / 10;
  const double n = length;
  hat_phase(start, J + 1, ampl, [n](double i, std::int32_t k) { return std::pow(0.5, (2.4 * i) / n) * k; });
  const double L = std::pow(0.5, ((0.9 * static_cast<double>(N - 1)) * 2.4) / n);
  hat_phase(std::int64_t{start} + J, N - J, ampl,
            [n, L](double i, std::int32_t k) { return std::pow(0.5, 24.0 * i / n) * (L * k); });
}

const app::voice_table voices = {{
    {"s_bd", gen_bd},
    {"s_hhc", gen_hhc},
    {"s_hho", gen_hho},
    {"s_sd", gen_sd},
}};

}  // namespace one_by_one
