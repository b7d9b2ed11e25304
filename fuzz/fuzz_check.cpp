// Feeds arbitrary bytes to drumwav-check's exact render and checks what must
// hold for every input:
// - the check stops exactly where drumwav stops, and otherwise its mix taken
//   modulo 65536 is drumwav's file, sample for sample;
// - when the script is small enough, its exact mix equals an independent sum:
//   the one-by-one oracle's per-sample formulas added into a 64-bit buffer;
// - its wrapped count is the number of exact values outside -32768 .. 32767,
//   and its regions hold them all, each named one naming its lines;
// - every finding names a line of the input (or the whole file), and the
//   report formats.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "one_by_one.h"
#include "script/commands.h"
#include "script/lines.h"
#include "script_cost.h"
#include "synth/state.h"
#include "wav/writer.h"

namespace {

// Inputs beyond this many computed samples are valid, only slow: left out.
constexpr std::int64_t in_buffer_budget = 100'000;
// The independent sum evaluates every in-buffer sample with the platform's
// functions and draws every noise value: kept to small scripts.
constexpr std::int64_t oracle_samples_budget = 20'000;
constexpr std::int64_t oracle_draws_budget = 2'000'000;

void require(bool ok) {
  if (!ok) {
    std::abort();
  }
}

// The exact mix of the output by the one-by-one oracle: its voices add sample
// by sample through synth::mix into a 64-bit target; each "len" zeroes the
// target up to the new length as it zeroes the 16-bit buffer.
// The state drumwav's own run renders into, reused by every input (a state
// made for each would spend the fuzzer's time on its 8 MB).
synth::render_state& drumwav_state() {
  static const synth::state_ptr state = synth::make_render_state();
  return *state;
}

std::vector<std::int64_t> oracle_mix(std::span<const std::uint8_t> bytes) {
  std::vector<std::int64_t> data(synth::capacity, 0);
  synth::exact_buffer target{data.data()};
  std::uint64_t noise = 0;
  std::int32_t steps = 0;
  const auto in = std::make_unique<script::line_reader>(bytes);
  while (in->next() == script::line_reader::status::line) {
    const script::line_class l = script::classify_line(in->text());
    if (l.what != script::line_class::kind::command) {
      continue;
    }
    if (l.name == script::len_name) {
      steps = script::len_samples(l.nums.v[0]);
      std::fill_n(data.begin(), steps, 0);
      continue;
    }
    one_by_one::add_exact(script::find_command(l.name)->voice, noise, target,
                          script::ms_to_samples(l.nums.v[0]), script::ms_to_samples(l.nums.v[1]),
                          l.nums.v[2]);
  }
  data.resize(static_cast<std::size_t>(steps));
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const fuzz_support::script_cost c = fuzz_support::cost_of(bytes);
  if (c.in_buffer > in_buffer_budget) {
    return -1;
  }

  const std::string_view script(reinterpret_cast<const char*>(data), size);
  const check::check_report r = check::check_bytes(script);
  require(!r.read_error);

  // drumwav's own run.
  synth::render_state& d = drumwav_state();
  synth::reset(d);
  const auto in = std::make_unique<script::line_reader>(bytes);
  const script::outcome o = script::read_com(d, *in);
  require(r.stopped == (o == script::outcome::data_missing));
  if (!r.stopped) {
    require(r.steps == d.steps);
    require(r.mix.size() == static_cast<std::size_t>(r.steps));
    for (std::size_t i = 0; i < r.mix.size(); ++i) {
      require(static_cast<std::int16_t>(static_cast<std::uint16_t>(r.mix[i] & 0xFFFF)) == d.os[i]);
    }
  }

  if (!r.stopped && c.in_buffer <= oracle_samples_budget && c.draws <= oracle_draws_budget) {
    require(oracle_mix(bytes) == r.mix);
  }

  std::int64_t wrapped = 0;
  for (const std::int64_t x : r.mix) {
    wrapped += x < -32768 || x > 32767 ? 1 : 0;
  }
  require(r.wrapped == wrapped);
  std::int64_t in_regions = 0;
  for (std::size_t k = 0; k < r.regions.size(); ++k) {
    const check::wrap_region& g = r.regions[k];
    in_regions += g.samples;
    require(g.first <= g.last && g.samples <= g.last - g.first + 1);
    // A named region names at least one line, at most lines_named.
    require(k >= check::regions_named ||
            (!g.lines.empty() && g.lines.size() <= check::lines_named && g.more_lines >= 0 &&
             (g.more_lines == 0 || g.lines.size() == check::lines_named)));
  }
  require(in_regions == wrapped);
  // The lines of the input as the reader counts them, and the one that a
  // Ctrl-Z ends (which may hold nothing before it).
  std::int64_t lines = 0;
  {
    const auto all = std::make_unique<script::line_reader>(bytes);
    while (all->next() == script::line_reader::status::line) {
    }
    lines = std::max(all->line_number(), all->ctrl_z_line());
  }
  for (const check::finding& f : r.findings) {
    require(f.line >= 0 && f.line <= lines && !f.message.empty());
  }
  require(!check::format_report(r, "fuzz.txt", true).empty());
  return 0;
}
