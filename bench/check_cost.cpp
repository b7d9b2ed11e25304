// Times drumwav-check's exact render against drumwav's own render of the same
// script, in process, and checks that the check's mix taken modulo 65536 is
// drumwav's buffer. Prints median times and their ratio per workload: the
// benchmark workloads, and scripts of loud drums (20 lines of
// "s_sd 0 10000 3e38", whose values fill 32 bits).
//
// Usage: check_cost WORKLOAD_DIR [--runs N] [--only NAME]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "check/check.h"
#include "script/commands.h"
#include "synth/state.h"
#include "synth/tables.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t0) {
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// drumwav's render from the start state, tables dropped as in a fresh
// process; leaves the buffer as drumwav would write it.
synth::render_state& drumwav_state() {
  static const synth::state_ptr state = synth::make_render_state();
  return *state;
}

double render_drumwav(const std::string& script) {
  synth::render_state& r = drumwav_state();
  synth::clear_tables(r.tables);
  synth::reset(r);
  const auto t0 = clock_type::now();
  const auto in = std::make_unique<script::line_reader>(
      std::span(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()));
  script::read_com(r, *in);
  return seconds_since(t0);
}

double render_check(const std::string& script, check::check_report& r) {
  const auto t0 = clock_type::now();
  r = check::check_bytes(script);
  return seconds_since(t0);
}

// The check's mix modulo 65536 against drumwav's buffer.
bool same_samples(const std::string& script) {
  check::check_report r;
  render_check(script, r);
  render_drumwav(script);
  const synth::render_state& d = drumwav_state();
  bool same = r.steps == d.steps;
  for (std::size_t i = 0; same && i < r.mix.size(); ++i) {
    same = static_cast<std::int16_t>(static_cast<std::uint16_t>(r.mix[i] & 0xFFFF)) == d.os[i];
  }
  return same;
}

std::string repeated(const std::string& line, int times) {
  std::string s;
  for (int k = 0; k < times; ++k) {
    s += line;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("Usage: %s WORKLOAD_DIR [--runs N] [--only NAME]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  int runs = 7;
  const char* only = nullptr;
  for (int a = 2; a < argc; ++a) {
    if (std::strcmp(argv[a], "--runs") == 0 && a + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++a]));
    } else if (std::strcmp(argv[a], "--only") == 0 && a + 1 < argc) {
      only = argv[++a];
    } else {
      std::printf("unknown argument %s\n", argv[a]);
      return 2;
    }
  }
  struct workload {
    std::string name;
    std::string script;
  };
  std::vector<workload> workloads;
  for (const char* name :
       {"silence", "groove", "dense", "long-bd", "long-sd", "long-hats", "varied", "huge", "parse"}) {
    workloads.push_back({name, bench::slurp(dir + "/" + name + ".txt")});
  }
  // Loud drums: once the check rendered each one again per halving of its
  // amplitude; now its values come straight from the renderer.
  const std::string loud = repeated("s_sd 0 10000 3e38\n", 20);
  workloads.push_back({"loud-sd", loud});
  workloads.push_back({"loud-sd-len", "len 10000 0 0\n" + loud});
  workloads.push_back({"loud-bd-len", "len 10000 0 0\n" + repeated("s_bd 0 10000 3e38\n", 20)});
  // 100,000 closed hats on one tick, as drumwav-import writes a MIDI chord
  // of that many note-ons at gain 1 (every sample wraps) and at the gain
  // --gain fit finds (none wraps): the render its wrap check and each step
  // of its fit search pay for.
  workloads.push_back({"chord", "len 60 0 0\n" + repeated("s_hhc 0 60 0.78740156\n", 100000)});
  workloads.push_back({"chord-fit", "len 60 0 0\n" + repeated("s_hhc 0 60 0.0037110236\n", 100000)});

  std::printf("median of %d runs, in process, tables cold\n", runs);
  std::printf("%-12s %10s %10s %7s %s\n", "workload", "drumwav ms", "check ms", "ratio", "same samples");
  bool all_same = true;
  for (const workload& w : workloads) {
    if (only != nullptr && w.name != only) {
      continue;
    }
    if (w.script.empty()) {
      std::printf("%-12s missing\n", w.name.c_str());
      all_same = false;
      continue;
    }
    std::vector<double> drumwav;
    std::vector<double> check;
    for (int k = 0; k < runs; ++k) {
      drumwav.push_back(render_drumwav(w.script));
      check::check_report r;
      check.push_back(render_check(w.script, r));
    }
    const bool same = same_samples(w.script);
    all_same = all_same && same;
    const double d = bench::median(drumwav) * 1e3;
    const double c = bench::median(check) * 1e3;
    std::printf("%-12s %10.2f %10.2f %7.2f %s\n", w.name.c_str(), d, c, c / d, same ? "yes" : "NO");
  }
  return all_same ? 0 : 1;
}
