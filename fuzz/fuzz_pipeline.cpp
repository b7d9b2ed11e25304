// Feeds arbitrary bytes through the whole pipeline, from the script reader to
// the WAV bytes in memory, and checks what must hold for every input:
// - the file is a 44-byte header describing exactly steps samples, then those
//   samples (44 + 2 * steps bytes), equal to the render's buffer;
// - the same input rendered twice gives the same bytes, into two states that
//   every input reuses (so reset must undo whatever an earlier input left in
//   either);
// - when the script is small enough, the bytes equal those of the
//   straightforward per-sample renderer, and when its voices draw few enough
//   noise values, those of the oracle that draws every value one by one.
// Sanitizers catch any write outside the buffer and any undefined conversion.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "one_by_one.h"
#include "reference.h"
#include "script/commands.h"
#include "script/lines.h"
#include "script_cost.h"
#include "synth/state.h"
#include "wav/writer.h"

namespace {

// Beyond this many computed samples an input is left out of the corpus: it is
// valid, only slow, and would starve the search. The paths that long voices
// take (cut at either edge, draws skipped) are all reachable below it.
constexpr std::int64_t in_buffer_budget = 100'000;
// Scripts that make the straightforward renderer go through at most this many
// samples are also checked against it.
constexpr std::int64_t reference_budget = 100'000;
// Likewise for the one-by-one oracle, by the number of draws (about 10 ms).
constexpr std::int64_t one_by_one_budget = 5'000'000;

struct result {
  script::outcome outcome;
  std::int32_t steps;
  std::vector<std::uint8_t> wav;
};

// Renders into r, first brought back to its start state.
result render(synth::render_state& r, std::span<const std::uint8_t> bytes,
              const script::command_table& table) {
  synth::reset(r);
  script::line_reader in(bytes);
  result out{script::read_com(r, in, table), r.steps, {}};
  if (out.outcome == script::outcome::done) {
    out.wav = wav::wav_bytes(r);
  }
  return out;
}

// States reused by every input, as a caller rendering many scripts with one
// state does: whatever an input leaves in one, reset must undo. (A state
// made for every input would spend most of the fuzzer's time on its 8 MB.)
synth::render_state& reused(int which) {
  static const synth::state_ptr states[2] = {synth::make_render_state(), synth::make_render_state()};
  return *states[which];
}

void check(bool ok) {
  if (!ok) {
    std::abort();
  }
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const fuzz_support::script_cost c = fuzz_support::cost_of(bytes);
  if (c.in_buffer > in_buffer_budget) {
    return -1;
  }

  synth::render_state& r = reused(0);
  const result first = render(r, bytes, script::commands);
  // A memory stream never fails to read.
  check(first.outcome != script::outcome::read_error);
  if (first.outcome == script::outcome::done) {
    check(first.steps >= 0 && first.steps <= synth::capacity);
    check(first.wav.size() == 44 + 2 * static_cast<std::size_t>(first.steps));
    const auto h = wav::header(first.steps);
    check(std::memcmp(first.wav.data(), h.data(), h.size()) == 0);
    check(le32(first.wav, 4) == 36 + 2 * static_cast<std::uint32_t>(first.steps));
    check(le32(first.wav, 40) == 2 * static_cast<std::uint32_t>(first.steps));
    for (std::int32_t i = 0; i < first.steps; ++i) {
      const auto s = static_cast<std::uint16_t>(r.os[static_cast<std::size_t>(i)]);
      check(first.wav[44 + 2 * i] == (s & 0xFF) && first.wav[45 + 2 * i] == (s >> 8));
    }
  }

  // The other state, which the oracles below used for the input before,
  // gives the same file: nothing of an earlier render is left in it.
  synth::render_state& other = reused(1);
  const result second = render(other, bytes, script::commands);
  check(second.outcome == first.outcome && second.steps == first.steps && second.wav == first.wav);

  if (c.all <= reference_budget) {
    const result ref = render(other, bytes, reference::commands);
    check(ref.outcome == first.outcome && ref.steps == first.steps && ref.wav == first.wav);
  }
  if (c.draws <= one_by_one_budget) {
    const result slow = render(other, bytes, one_by_one::commands);
    check(slow.outcome == first.outcome && slow.steps == first.steps && slow.wav == first.wav);
  }
  return 0;
}
