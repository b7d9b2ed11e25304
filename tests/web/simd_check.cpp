// The WebAssembly vector forms, as the page's module makes them, against
// the plain ones: the noise draws in blocks (synth/noise_block.h) against
// single draws, and the vector conversion (synth/convert.h) against
// to_i32. Built with the page's module and run under node by ctest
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

// The conversion of the pair (x, -x) against to_i32, over the ends of the
// range, the neighbourhood of zero and every magnitude between.
int conversion_cases(int& cases) {
  std::vector<double> values = {
      0.0, -0.0,    0.25,     0.5,          0.999999999,  1.0,           1.5,
      2.5, 32767.5, 65536.75, 2147483646.5, 2147483647.0, 2147483647.75, 2147483648.0 - 0x1p-22};
  for (double x = 1e-3; x < 2147483647.0; x *= 1.37) {
    values.push_back(x);
    values.push_back(std::nextafter(x, 0.0));
  }
  int failed = 0;
  for (const double x : values) {
    const v128_t pair = wasm_f64x2_make(x, -x);
    const v128_t ints = synth::to_i32_in_range_x2(pair);
    const std::int32_t want[2] = {synth::to_i32(x), synth::to_i32(-x)};
    const std::int32_t got[2] = {wasm_i32x4_extract_lane(ints, 0), wasm_i32x4_extract_lane(ints, 1)};
    ++cases;
    if (got[0] != want[0] || got[1] != want[1] || wasm_i32x4_extract_lane(ints, 2) != 0 ||
        wasm_i32x4_extract_lane(ints, 3) != 0) {
      std::printf("%.17g: the vector conversion differs from to_i32\n", x);
      ++failed;
    }
  }
  return failed;
}

}  // namespace

int main() {
  int cases = 0;
  const int failed = noise_cases(cases) + conversion_cases(cases);
  std::printf("%d of %d cases differ\n", failed, cases);
  return failed == 0 ? 0 : 1;
}
