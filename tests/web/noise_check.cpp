// The noise draws in blocks (synth/noise_block.h) as the page's WebAssembly
// makes them, against single draws: built with the page's module and run
// under node by ctest (web_noise). Prints each case that differs and exits
// 1 if any does.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "noise_cases.h"
#include "synth/noise_block.h"

int main() {
  int failed = 0;
  int cases = 0;
  for (const std::uint64_t start : testing_support::noise_starts) {
    for (const std::size_t count : testing_support::noise_counts) {
      std::vector<std::int32_t> single(count);
      std::uint64_t s = start;
      for (std::int32_t& d : single) {
        d = synth::noise_rand(s);
      }
      // One value past the count, which must stay as it was.
      std::vector<std::int32_t> block(count + 1, -1);
      std::uint64_t b = start;
      synth::noise_block(b, block.data(), count);
      ++cases;
      const bool same =
          b == s && block.back() == -1 && std::vector<std::int32_t>(block.begin(), block.end() - 1) == single;
      if (!same) {
        std::printf("start %#llx, count %zu: the block's draws differ from single draws\n",
                    static_cast<unsigned long long>(start), count);
        ++failed;
      }
    }
  }
  std::printf("%d of %d cases differ\n", failed, cases);
  return failed == 0 ? 0 : 1;
}
