// The WebAssembly vector forms, as the page's module makes them, against
// the plain ones: the noise draws in blocks (synth/noise_block.h) against
// single draws, and the vector conversions of whole doubles and singles
// (synth/convert.h) against to_i32. Built with the page's module and run under node by ctest
// (web_simd). Prints each case that differs and exits 1 if any does.
#include <wasm_simd128.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "noise_cases.h"
#include "synth/convert.h"
#include "synth/noise_block.h"

namespace {

int noise_cases(int& cases) {
  int failed = 0;
  for (const std::uint64_t start : testing_support::noise_starts) {
    for (const std::size_t count : testing_support::noise_counts) {
      const auto plain = [](std::uint64_t& s, std::int32_t* r, std::size_t n) {
        synth::noise_block(s, r, n);
      };
      ++cases;
      const bool same =
          testing_support::block_draws(plain, start, count) == testing_support::single_draws(start, count);
      if (!same) {
        std::printf("start %#llx, count %zu: the block's draws differ from single draws\n",
                    static_cast<unsigned long long>(start), count);
        ++failed;
      }
    }
  }
  return failed;
}

// The conversion of whole doubles, x, -x, x + 1 and -x - 1, against
// to_i32, over the ends of the 32-bit range, zero and every magnitude
// between.
int conversion_cases(int& cases) {
  std::vector<double> values = {0.0, 1.0, 2.0, 32767.0, 32768.0, 65535.0, 2147483646.0};
  for (double x = 1.0; x < 2147483646.0; x *= 1.37) {
    values.push_back(std::trunc(x));
  }
  int failed = 0;
  for (const double x : values) {
    const double lanes[4] = {x, -x, x + 1, -x - 1};
    const v128_t ints =
        synth::whole_to_i32_x4(wasm_f64x2_make(lanes[0], lanes[1]), wasm_f64x2_make(lanes[2], lanes[3]));
    const std::int32_t got[4] = {wasm_i32x4_extract_lane(ints, 0), wasm_i32x4_extract_lane(ints, 1),
                                 wasm_i32x4_extract_lane(ints, 2), wasm_i32x4_extract_lane(ints, 3)};
    ++cases;
    for (int l = 0; l < 4; ++l) {
      if (got[l] != synth::to_i32(lanes[l])) {
        std::printf("%.17g: the vector conversion gives %d, to_i32 %d\n", lanes[l], got[l],
                    synth::to_i32(lanes[l]));
        ++failed;
        break;
      }
    }
  }
  return failed;
}

// The same for whole singles, up to 2^22.
int single_conversion_cases(int& cases) {
  using f32x4 = float __attribute__((vector_size(16)));
  using i32x4 = std::int32_t __attribute__((vector_size(16)));
  std::vector<float> values = {0.0F, 1.0F, 2.0F, 32767.0F, 32768.0F, 4194303.0F};
  for (float x = 1.0F; x < 4194303.0F; x *= 1.37F) {
    values.push_back(std::trunc(x));
  }
  int failed = 0;
  for (const float x : values) {
    const f32x4 lanes = {x, -x, x - 1, 1 - x};
    const i32x4 got = synth::whole_singles_to_i32<i32x4>(lanes);
    ++cases;
    for (int l = 0; l < 4; ++l) {
      if (got[l] != synth::to_i32(lanes[l])) {
        std::printf("%.9g: the single conversion gives %d, to_i32 %d\n", static_cast<double>(lanes[l]),
                    got[l], synth::to_i32(lanes[l]));
        ++failed;
        break;
      }
    }
  }
  return failed;
}

}  // namespace

int main() {
  int cases = 0;
  const int failed = noise_cases(cases) + conversion_cases(cases) + single_conversion_cases(cases);
  std::printf("%d of %d cases differ\n", failed, cases);
  return failed == 0 ? 0 : 1;
}
