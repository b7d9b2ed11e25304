// Voices held back and rendered a window at a time must give exactly the
// buffer that mixing each voice as its line is read gives: for windows of any
// size and placement (hi-hat filters and open-hat splits cut by a window's
// edge, voices reaching before and beyond the buffer), after "len" lines that
// settle them in the middle of a script, when a script holds more voices than
// are kept, and when several threads share the windows of the file.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "reference.h"
#include "run_program.h"
#include "script/commands.h"
#include "script/lines.h"
#include "script_gen.h"
#include "synth/buffer.h"
#include "synth/fastblock.h"
#include "synth/hold.h"
#include "synth/noise.h"
#include "wav/writer.h"

namespace {

struct mixed {
  std::vector<std::int16_t> os;
  std::uint64_t noise;
  std::int32_t steps;
};

void read_script(const std::string& script) {
  script::line_reader in(std::span(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()));
  ASSERT_EQ(script::read_com(in), script::outcome::done);
}

// Every voice mixed into the buffer as its line is read.
mixed at_once(const std::string& script) {
  synth::reset();
  read_script(script);
  mixed m{std::vector<std::int16_t>(synth::os.begin(), synth::os.end()), synth::noise_state, synth::steps};
  synth::reset();
  return m;
}

// The buffer's first `upto` samples, assembled from windows of `size`
// samples, the first one `first` samples long; the rest as in `rest`.
std::vector<std::int16_t> by_windows(std::int64_t first, std::int64_t size, std::int64_t upto,
                                     const std::vector<std::int16_t>& rest) {
  std::vector<std::int16_t> out = rest;
  for (std::int64_t lo = 0; lo < upto;) {
    const std::int64_t hi = std::min<std::int64_t>(upto, lo == 0 ? first : lo + size);
    synth::render_window(lo, hi, out.data() + lo);
    lo = hi;
  }
  return out;
}

// The sample where an open hat's tail starts, for the "len 10000" scripts.
std::int64_t hho_split(float start_ms, float length_ms) {
  const std::int64_t n = script::ms_to_samples(length_ms);
  return script::ms_to_samples(start_ms) + 9 * n / 10;
}

// The first position where two buffers differ, or -1.
std::int64_t first_difference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k] != b[k]) {
      return static_cast<std::int64_t>(k);
    }
  }
  return -1;
}

struct script_case {
  std::string what;
  std::string script;
};

TEST(HeldVoices, WindowsOfAnySizeGiveTheWholeMix) {
  const std::vector<script_case> cases = {
      {"the four voices, overlapping, some loud enough to wrap",
       "len 10000 0 0\ns_bd 0 600 1\ns_sd 250 400 3.9\ns_hhc 100 90 2\ns_hho 700 500 1\ns_bd 720 300 5\n"},
      {"hi-hats whose filter runs across many window edges",
       "len 10000 0 0\ns_hhc 3 9000 1\ns_hho 11 8000 0.7\ns_hhc 7000 2500 50\n"},
      {"an open hat whose split offset falls on a window edge (the layout at its split)",
       "len 10000 0 0\ns_hho 1500 800 1\ns_hhc 1200 700 1\n"},
      {"voices reaching before the buffer and beyond it",
       "len 10000 0 0\ns_bd -300 900 1\ns_sd -2000 2500 2\ns_hho -1000 12000 1\ns_hhc 9900 500 1\n"},
      {"voices of 2^31 - 1 samples", "len 10000 0 0\ns_sd 0 1e9 1\ns_hho -1e9 3e9 1\ns_bd 0 1e30 0.5\n"},
      {"voices wholly outside the buffer still draw their noise",
       "len 10000 0 0\ns_sd -5000 1000 1\ns_hho 20000 300 1\ns_hhc 400 100 1\n"},
      {"len lines between voices settle the voices before them",
       "s_sd 0 3000 1\ns_hhc 1000 400 1\nlen 2000 0 0\ns_bd 100 800 1\nlen 9000 0 0\ns_hho 500 700 1\n"},
      {"no voice at all", "len 10000 0 0\n"},
  };
  for (const script_case& c : cases) {
    SCOPED_TRACE(c.what);
    const mixed want = at_once(c.script);
    synth::reset();
    {
      const synth::hold_scope hold;
      read_script(c.script);
      // The noise source is left where drawing every value would leave it,
      // and the steps where the script set them.
      EXPECT_EQ(synth::noise_state, want.noise);
      EXPECT_EQ(synth::steps, want.steps);
      struct layout {
        std::int64_t first;  // samples in the first window
        std::int64_t size;   // samples in each later one
        std::int64_t upto;   // the part of the buffer compared
      };
      const std::int64_t split = hho_split(1500, 800);
      for (const layout& l :
           std::vector<layout>{{synth::window_samples, synth::window_samples, synth::capacity},
                               {7, 4099, synth::capacity},
                               {9999, 10001, synth::capacity},
                               {123457, 100000, synth::capacity},
                               {synth::capacity, synth::capacity, synth::capacity},
                               {split, 4096, synth::capacity},
                               {split + 1, 4096, synth::capacity},
                               // One sample at a time (each window starts a hi-hat's filter
                               // from the sample before it), over the first 1.6 s.
                               {1, 1, 70000}}) {
        SCOPED_TRACE("windows of " + std::to_string(l.size) + " after one of " + std::to_string(l.first));
        EXPECT_EQ(first_difference(by_windows(l.first, l.size, l.upto, want.os), want.os), -1);
      }
      // Rendering windows changes neither the buffer's noise source nor the
      // voices held: settling mixes them into os as at once.
      EXPECT_EQ(synth::noise_state, want.noise);
    }
    EXPECT_EQ(first_difference(std::vector<std::int16_t>(synth::os.begin(), synth::os.end()), want.os), -1);
    EXPECT_EQ(synth::noise_state, want.noise);
    synth::reset();
  }
}

// More voices than are kept, or voices that would be visited in too many
// windows, are settled into the buffer as they come; the file stays the same.
TEST(HeldVoices, ScriptsBeyondWhatIsKeptSettleAndStayTheSame) {
  std::string many_short = "len 10000 0 0\n";
  for (int j = 0; j < 5000; ++j) {
    const char* names[] = {"s_bd", "s_sd", "s_hhc", "s_hho"};
    many_short += std::string(names[j % 4]) + " " + std::to_string((j * 7919) % 9950) + " 40 " +
                  std::to_string(0.3 + (j % 7) * 0.5) + "\n";
  }
  std::string many_long = "len 10000 0 0\n";
  for (int j = 0; j < 1300; ++j) {
    many_long += std::string(j % 2 == 0 ? "s_hhc " : "s_sd ") + std::to_string(j % 50) + " 10000 0.01\n";
  }
  for (const std::string* script : {&many_short, &many_long}) {
    const auto want = reference::render(*script, script::voices, reference::mixing::at_once);
    ASSERT_GT(want.size(), 44U);
    EXPECT_TRUE(reference::render(*script, script::voices, reference::mixing::held) == want);
  }
}

// drumwav-check reads each voice's exact values from its own target: a voice
// is never held while one is installed.
TEST(HeldVoices, NotHeldWhileAnExactTargetIsInstalled) {
  synth::reset();
  std::vector<std::int64_t> exact(synth::capacity, 0);
  synth::exact_buffer target{exact.data()};
  {
    const synth::hold_scope hold;
    const synth::exact_scope into(target);
    synth::gen_sd(100, 500, 1);
    EXPECT_FALSE(synth::holding());
  }
  // The snare's values are in the exact buffer from its first sample on.
  EXPECT_EQ(target.lo, 100);
  EXPECT_GT(target.hi, 400);
  EXPECT_NE(exact[101], 0);
  synth::reset();
}

// The file as drumwav writes it into a regular file, with up to `threads`
// threads sharing its windows whatever the work (a thread for every window
// when there are enough); the counts of the certified evaluation it made.
struct written {
  std::vector<std::uint8_t> bytes;
  synth::fast::counters counts;
};

written write_held(const std::string& script, int threads, const std::string& path) {
  synth::reset();
  synth::fast::stats = {};
  written w;
  {
    const synth::forced_threads forced(threads);
    const synth::hold_scope hold;
    script::line_reader in(std::span(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()));
    if (script::read_com(in) == script::outcome::done) {
      EXPECT_EQ(wav::initwav(path.c_str()), 0);
      EXPECT_EQ(wav::writewav(wav::fd), 0);
      w.bytes = testing_support::read_file(path).value_or(std::vector<std::uint8_t>{});
    }
    synth::drop_held();
  }
  w.counts = synth::fast::stats;
  synth::reset();
  return w;
}

TEST(HeldVoices, ThreadsSharingTheWindowsWriteTheSameFile) {
  std::vector<script_case> cases = {
      {"drums of one length share a table the threads read; others compute their own",
       "len 10000 0 0\ns_bd 0 300 1\ns_bd 800 300 0.7\ns_bd 1600 300 3\ns_bd 2400 450 1\ns_bd 9000 2000 1\n"
       "s_sd 500 9000 1\ns_hhc 0 10000 0.4\ns_hho 3000 6000 1\n"},
      {"a len in the middle settles the voices before it; the file stops before the voices do",
       "s_sd 0 9000 1\ns_hho 100 9000 1\nlen 3000 0 0\ns_bd 0 9000 1\ns_hhc 2500 7000 1\nlen 6000 0 0\n"},
      {"voices reaching before the buffer and beyond it, of 2^31 - 1 samples",
       "len 10000 0 0\ns_sd -2000 4000 2\ns_hho -1e9 3e9 1\ns_bd 0 1e30 0.5\ns_hhc 9900 500 1\n"},
      {"no voice at all", "len 10000 0 0\n"},
      {"no samples", "s_sd 0 1000 1\n"},
  };
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    cases.push_back({"generated script " + std::to_string(seed),
                     testing_support::make_script(seed, testing_support::script_shape{false})});
  }
  testing_support::temp_dir dir;
  const std::string path = dir.file("out.wav");
  for (const script_case& c : cases) {
    SCOPED_TRACE(c.what);
    // The program's renderers mixing each voice at once, which the
    // differential runs hold to the straightforward renderer.
    const auto want = reference::render(c.script, script::voices, reference::mixing::at_once);
    const written alone = write_held(c.script, 1, path);
    EXPECT_TRUE(alone.bytes == want);
    for (const int threads : {2, 3, synth::max_render_threads}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      const written shared = write_held(c.script, threads, path);
      EXPECT_TRUE(shared.bytes == want);
      // Every thread's counts reach the caller's: the same windows make the
      // same samples whichever thread renders them.
      EXPECT_EQ(shared.counts.samples, alone.counts.samples);
      EXPECT_EQ(shared.counts.fallbacks, alone.counts.fallbacks);
      EXPECT_EQ(shared.counts.mismatches, 0U);
    }
  }
}

// A window that cannot be written stops the others: render_windows reports
// the failure, and in order the windows after it are not rendered.
TEST(HeldVoices, AFailedWindowStopsTheRest) {
  const std::string script = "len 10000 0 0\ns_sd 0 10000 1\ns_hhc 0 10000 1\n";
  synth::reset();
  {
    const synth::forced_threads forced(4);
    const synth::hold_scope hold;
    read_script(script);
    for (const bool shared : {false, true}) {
      SCOPED_TRACE(shared ? "shared" : "in order");
      std::mutex m;
      std::vector<std::int64_t> firsts;
      std::atomic<int> calls{0};
      const bool ok =
          synth::render_windows(synth::capacity, shared, [&](std::int64_t first, std::int16_t*, std::size_t) {
            const std::lock_guard<std::mutex> lock(m);
            firsts.push_back(first);
            return ++calls != 3;
          });
      EXPECT_FALSE(ok);
      if (shared) {
        // The threads stop once the third window failed; each may finish the
        // one it had begun.
        EXPECT_LE(calls.load(), 3 + 3);
      } else {
        EXPECT_EQ(firsts, (std::vector<std::int64_t>{0, synth::window_samples, 2 * synth::window_samples}));
      }
    }
    synth::drop_held();
  }
  synth::reset();
}

// Where positioned writes cannot place the windows (a file open for
// appending, where Linux appends every write), they go out in order.
TEST(HeldVoices, AFileOpenForAppendingGetsTheWindowsInOrder) {
  const std::string script = "len 10000 0 0\ns_sd 0 10000 1\ns_hhc 0 10000 1\n";
  const auto want = reference::render(script, script::voices, reference::mixing::at_once);
  testing_support::temp_dir dir;
  const std::string path = dir.file("appended.wav");
  testing_support::write_file(path, "before");
  synth::reset();
  {
    const synth::forced_threads forced(4);
    const synth::hold_scope hold;
    read_script(script);
    const int out = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(out, 0);
    // A descriptor of the caller's: the samples alone, after what it holds.
    EXPECT_EQ(wav::writewav(out), 0);
    synth::drop_held();
  }
  synth::reset();
  std::vector<std::uint8_t> expected = {'b', 'e', 'f', 'o', 'r', 'e'};
  expected.insert(expected.end(), want.begin() + wav::header_size, want.end());
  EXPECT_TRUE(testing_support::read_file(path) == expected);
}

}  // namespace
