// The native in-process figure beside the page's: renders each script file
// through the same entry layer the WebAssembly module exports (web/entry.h),
// in one process, and prints one line per file:
//
//   NAME FIRST_MS MEDIAN_MS BYTES
//
// FIRST_MS is the first render (tables filled), MEDIAN_MS the median of the
// runs after it, as the page's bench measures the browser.
//
// --baseline uses the baseline copy of the block code, as WebAssembly does,
// in place of the AVX2 one the processor may have.
//
// Usage: drumwav_web_native_bench [--runs N] [--baseline] FILE...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "synth/fastblock.h"
#include "web/entry.h"

namespace {

double render_ms(const std::vector<std::uint8_t>& script, synth::fast::isa_choice isa, std::size_t& bytes) {
  const auto t0 = std::chrono::steady_clock::now();
  const web::render_result r = web::render(script, isa);
  const auto t1 = std::chrono::steady_clock::now();
  bytes = r.wav.size();
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 21;
  auto isa = synth::fast::isa_choice::processor;
  std::vector<std::string> files;
  for (int k = 1; k < argc; ++k) {
    const std::string_view a = argv[k];
    if (a == "--baseline") {
      isa = synth::fast::isa_choice::baseline;
    } else if (a == "--runs" && k + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++k]));
    } else {
      files.emplace_back(a);
    }
  }
  if (files.empty()) {
    std::printf("Usage: %s [--runs N] [--baseline] FILE...\n", argv[0]);
    return 2;
  }
  for (const std::string& f : files) {
    std::ifstream in(f, std::ios::binary);
    if (!in) {
      std::printf("cannot read %s\n", f.c_str());
      return 1;
    }
    const std::vector<std::uint8_t> script((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    std::size_t bytes = 0;
    const double first = render_ms(script, isa, bytes);
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(runs));
    for (int r = 0; r < runs; ++r) {
      times.push_back(render_ms(script, isa, bytes));
    }
    std::printf("%s %.3f %.3f %zu\n", std::filesystem::path(f).stem().string().c_str(), first,
                bench::median(times), bytes);
  }
  return 0;
}
