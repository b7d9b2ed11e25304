// The native in-process figure beside the page's: renders each script file
// through the C API as the page's module does (one render object,
// drumwav_render_script, then the WAV file copied out once: here with
// drumwav_render_copy_wav, in the page as the header from
// drumwav_render_wav_header and the samples from where the render holds
// them), in one process, and
// prints one line per file:
//
//   NAME FIRST_MS MEDIAN_MS BYTES CHECK_MS HITS_MS
//
// FIRST_MS is the first render (tables filled), MEDIAN_MS the median of the
// runs after it, as the page's bench measures the browser. CHECK_MS and
// HITS_MS are the medians of the two other calls the page makes for Play
// (its worker's "run": drumwav_check with the default grid, then
// drumwav_hits), so that the three add up to the page's render as it shows
// one.
//
// --baseline uses the baseline copy of the block code, as WebAssembly does,
// in place of the AVX2 one the processor may have (for the render only: the
// check and the hits choose their copy as every call does).
//
// Usage: drumwav_web_native_bench [--runs N] [--baseline] FILE...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/render.h"
#include "bench/bench_support.h"
#include "drumwav/drumwav.h"
#include "synth/fastblock.h"

namespace {

// One render of script into r and its WAV file copied out, as the page's
// drumwav.render does; bytes receives the file's size (0 when the script
// stops).
double render_ms(drumwav_render* r, const std::vector<char>& script, std::vector<char>& wav,
                 std::size_t& bytes) {
  const auto t0 = std::chrono::steady_clock::now();
  bytes = 0;
  if (drumwav_render_script(r, script.data(), script.size(), nullptr) == DRUMWAV_OK) {
    std::size_t count = 0;
    drumwav_render_samples(r, &count);
    wav.resize(DRUMWAV_WAV_HEADER_SIZE + 2 * count);
    drumwav_render_copy_wav(r, wav.data(), wav.size(), &bytes, nullptr);
  }
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double check_ms(const std::vector<char>& script) {
  const auto t0 = std::chrono::steady_clock::now();
  drumwav_result_free(drumwav_check(script.data(), script.size(), nullptr, "script", nullptr));
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// The hits into room for `room` of them, as the page's module calls it.
double hits_ms(const std::vector<char>& script, std::vector<drumwav_hit>& room) {
  const auto t0 = std::chrono::steady_clock::now();
  std::size_t count = 0;
  std::size_t samples = 0;
  drumwav_hits(script.data(), script.size(), room.data(), room.size(), &count, &samples, nullptr, nullptr);
  const auto t1 = std::chrono::steady_clock::now();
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
  const std::unique_ptr<drumwav_render, decltype(&drumwav_render_free)> r(drumwav_render_create(),
                                                                          drumwav_render_free);
  if (!r) {
    std::printf("no memory for a render\n");
    return 1;
  }
  // The copy of the block code stays the object's through every render.
  r->state.isa = isa;
  std::vector<char> wav;
  std::vector<drumwav_hit> room(4096);
  for (const std::string& f : files) {
    std::ifstream in(f, std::ios::binary);
    if (!in) {
      std::printf("cannot read %s\n", f.c_str());
      return 1;
    }
    const std::vector<char> script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t bytes = 0;
    const double first = render_ms(r.get(), script, wav, bytes);
    std::vector<double> times;
    std::vector<double> checks;
    std::vector<double> hits;
    for (int k = 0; k < runs; ++k) {
      times.push_back(render_ms(r.get(), script, wav, bytes));
      checks.push_back(check_ms(script));
      hits.push_back(hits_ms(script, room));
    }
    std::printf("%s %.3f %.3f %zu %.3f %.3f\n", std::filesystem::path(f).stem().string().c_str(), first,
                bench::median(times), bytes, bench::median(checks), bench::median(hits));
  }
  return 0;
}
