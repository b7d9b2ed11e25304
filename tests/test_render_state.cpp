// Renders share nothing: each render state holds all of one render, so
// renders interleaved line by line, or one state reused after a reset, give
// each script exactly the bytes it gives alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "reference.h"
#include "script/commands.h"
#include "script/lines.h"
#include "script_gen.h"
#include "synth/state.h"
#include "wav/writer.h"

namespace {

// A script being read line by line into a state of its own.
struct interleaved {
  explicit interleaved(const std::string& text)
      : script(text),
        state(synth::make_render_state()),
        in(std::span(reinterpret_cast<const std::uint8_t*>(script.data()), script.size())) {}

  // Acts on the next line as read_com would; false once the script has ended
  // or stopped at a line without a space.
  bool step() {
    if (done || in.next() != script::line_reader::status::line) {
      done = true;
      return false;
    }
    const script::line_class l = script::classify_line(in.text());
    if (l.what == script::line_class::kind::no_space) {
      stopped = true;
      done = true;
      return false;
    }
    if (l.what == script::line_class::kind::command) {
      script::add_sample(*state, l.name, l.nums.v[0], l.nums.v[1], l.nums.v[2]);
    }
    return true;
  }

  std::vector<std::uint8_t> bytes() const {
    return stopped ? std::vector<std::uint8_t>{} : wav::wav_bytes(*state);
  }

  std::string script;
  synth::state_ptr state;
  script::line_reader in;
  bool done = false;
  bool stopped = false;
};

TEST(RenderState, TwoScriptsInterleavedLineByLineGiveEachItsOwnBytes) {
  const testing_support::script_shape shape{false};
  int compared = 0;
  for (std::uint64_t seed = 1; seed <= 60; seed += 2) {
    interleaved a(testing_support::make_script(seed, shape));
    interleaved b(testing_support::make_script(seed + 1, shape));
    ASSERT_NE(a.script, b.script);
    // One line of each in turn, until both have ended.
    for (bool more = true; more;) {
      const bool more_a = a.step();
      const bool more_b = b.step();
      more = more_a || more_b;
    }
    for (const interleaved* s : {&a, &b}) {
      const auto want = reference::render(s->script, reference::commands);
      ASSERT_TRUE(s->bytes() == want) << "seed " << seed << ", script:\n" << s->script;
      compared += want.size() > wav::header_size ? 1 : 0;
    }
  }
  // Most scripts must produce samples, or the comparison proves little.
  EXPECT_GT(compared, 30);
}

TEST(RenderState, AResetStateRendersAsAFreshOne) {
  const synth::state_ptr reused = synth::make_render_state();
  const testing_support::script_shape shape{true};
  for (std::uint64_t seed = 100; seed < 130; ++seed) {
    const std::string script = testing_support::make_script(seed, shape);
    EXPECT_TRUE(reference::render(*reused, script, script::commands) ==
                reference::render(script, reference::commands))
        << "seed " << seed << ", script:\n"
        << script;
  }
}

}  // namespace

// A fresh state is zero bytes from a huge page boundary, the start state
// whose buffer the system can back with one huge page; its memory goes back
// whole. Several at once, so that a layout that worked for one allocation by
// chance would show.
TEST(RenderState, FreshStatesAreZeroAndStartAtAHugePageBoundary) {
  std::vector<synth::state_ptr> states;
  for (int k = 0; k < 3; ++k) {
    states.push_back(synth::make_render_state());
    ASSERT_NE(states.back(), nullptr);
    const synth::render_state& r = *states.back();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&r) % synth::huge_page, 0U);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&r);
    for (std::size_t j = 0; j < sizeof r; j += 4093) {
      ASSERT_EQ(bytes[j], 0) << "at byte " << j;
    }
    EXPECT_EQ(bytes[sizeof r - 1], 0);
  }
}
