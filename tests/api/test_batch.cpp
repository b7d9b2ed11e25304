// Many renders on several threads: every entry exactly its single render, in
// its own place, a bad script failing only its own entry. Built and run under
// ThreadSanitizer in CI as well.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/render.h"
#include "drumwav/drumwav.h"
#include "script_gen.h"

namespace {

// Uses the seeds 90001 to 90000 + n, so each call with the same n asks for the same scripts. n
// must be at least 4, because s[3] is overwritten below without a bounds check.
std::vector<std::string> scripts(int n) {
  std::vector<std::string> s;
  for (int seed = 1; seed <= n; ++seed) {
    s.push_back(testing_support::make_script(static_cast<std::uint64_t>(seed) + 90000, {false}));
  }
  // Two that stop drumwav, at known lines, among the others.
  s[3] = "len 1000 0 0\ns_bd 0 100 1\nstop\n";
  // Counted from the end, so the place moves with n: index 94 of 96, index 10 of 12.
  s[s.size() - 2] = "nospace";
  return s;
}

struct single {
  int status = DRUMWAV_OK;
  std::int64_t line = 0;
  std::vector<std::int16_t> samples;
};

// The baseline: a single render object takes the scripts in turn on the calling thread. err is
// created anew for each script, so a line number from one failure cannot carry over to the next.
std::vector<single> one_by_one(const std::vector<std::string>& s) {
  drumwav_render* r = drumwav_render_create();
  EXPECT_NE(r, nullptr);
  std::vector<single> out;
  for (const std::string& script : s) {
    drumwav_error err{};
    single one;
    one.status = drumwav_render_script(r, script.data(), script.size(), &err);
    one.line = err.line;
    std::size_t n = 0;
    // Samples are copied out before r renders again or is freed. Failed scripts take this path
    // too, so whatever they leave is part of what the tests compare.
    const std::int16_t* p = drumwav_render_samples(r, &n);
    one.samples.assign(p, p + n);
    out.push_back(std::move(one));
  }
  drumwav_render_free(r);
  return out;
}

class Batch : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. The tests only read the two vectors, and the
  // batch entries point straight into the strings of all, so it must not change afterwards.
  static void SetUpTestSuite() {
    all = scripts(96);
    expected = one_by_one(all);
  }
  static std::vector<std::string> all;
  static std::vector<single> expected;
};
std::vector<std::string> Batch::all;
std::vector<single> Batch::expected;

TEST_F(Batch, EntriesEqualSingleRendersOnAnyThreadCount) {
  // Makes sure the baseline really contains a failure: "stop" is the third line of script 3.
  // Without it the comparisons below could pass on successes alone.
  ASSERT_EQ(expected[3].status, DRUMWAV_DATA_MISSING);
  ASSERT_EQ(expected[3].line, 3);
  // 500 asks for more threads than the 96 entries can occupy.
  for (const unsigned threads : {1U, 3U, 8U, 0U, 500U}) {
    // Built anew and filled with 1 for each thread count, so samples from an earlier round cannot
    // satisfy the comparison.
    std::vector<std::vector<std::int16_t>> buffers(all.size(),
                                                   std::vector<std::int16_t>(DRUMWAV_MAX_SAMPLES, 1));
    std::vector<drumwav_batch_entry> entries(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
      entries[i].script = all[i].data();
      entries[i].script_size = all[i].size();
      entries[i].samples = buffers[i].data();
      entries[i].capacity = buffers[i].size();
    }
    // One entry whose buffer is too small: it alone fails.
    entries[10].capacity = expected[10].samples.empty() ? 0 : expected[10].samples.size() - 1;
    drumwav_error err{};
    // The result is a failure because single entries fail, while err speaks for the call as a
    // whole and stays OK.
    EXPECT_NE(drumwav_render_batch(entries.data(), entries.size(), threads, &err), DRUMWAV_OK);
    EXPECT_EQ(err.status, DRUMWAV_OK) << "the batch itself ran";
    for (std::size_t i = 0; i < all.size(); ++i) {
      const drumwav_batch_entry& e = entries[i];
      // If script 10 rendered no samples, its capacity of 0 is enough, and it is checked like the
      // other entries.
      if (i == 10 && !expected[10].samples.empty()) {
        EXPECT_EQ(e.error.status, DRUMWAV_BUFFER_TOO_SMALL);
        // The full count is reported even though the buffer is one sample short of it.
        EXPECT_EQ(e.sample_count, expected[10].samples.size());
        continue;
      }
      ASSERT_EQ(e.error.status, expected[i].status) << i;
      EXPECT_EQ(e.error.line, expected[i].line) << i;
      ASSERT_EQ(e.sample_count, expected[i].samples.size()) << i;
      EXPECT_TRUE(std::equal(expected[i].samples.begin(), expected[i].samples.end(), buffers[i].begin()))
          << "entry " << i << " on " << threads << " threads";
    }
  }
}

// render_each hands every script to the callback once, from several threads
// at once, each with its single render's samples.
TEST_F(Batch, EachCallsBackOncePerScriptFromSeveralThreads) {
  // One slot per script, sized up front, so callbacks for different scripts write to different
  // elements and need no lock. calls is atomic because a repeated call for one script could come
  // from another thread.
  struct seen {
    std::vector<std::atomic<int>> calls;
    std::vector<std::vector<std::int16_t>> samples;
    std::vector<int> status;
    std::vector<std::thread::id> thread;
    explicit seen(std::size_t n) : calls(n), samples(n), status(n), thread(n) {}
  } s(all.size());
  std::vector<const char*> data;
  std::vector<std::size_t> sizes;
  for (const std::string& script : all) {
    data.push_back(script.data());
    sizes.push_back(script.size());
  }
  // Captures nothing, so it converts to a plain function pointer; its state arrives through user.
  const auto done = [](void* user, std::size_t i, const drumwav_render* r, int status,
                       const drumwav_error* err) {
    auto& s = *static_cast<seen*>(user);
    s.calls[i].fetch_add(1);
    std::size_t n = 0;
    const std::int16_t* p = drumwav_render_samples(r, &n);
    s.samples[i].assign(p, p + n);
    // The status is given twice; a disagreement is stored as -1.
    s.status[i] = status == err->status ? status : -1;
    s.thread[i] = std::this_thread::get_id();
  };
  // Returns OK although two scripts fail, unlike the batch call: those failures reach only the
  // callback.
  ASSERT_EQ(drumwav_render_each(data.data(), sizes.data(), data.size(), 4, done, &s, nullptr), DRUMWAV_OK);
  std::vector<std::thread::id> threads;
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(s.calls[i].load(), 1) << i;
    EXPECT_EQ(s.status[i], expected[i].status) << i;
    EXPECT_EQ(s.samples[i], expected[i].samples) << i;
    if (std::find(threads.begin(), threads.end(), s.thread[i]) == threads.end()) {
      threads.push_back(s.thread[i]);
    }
  }
  EXPECT_GT(threads.size(), 1U) << "the scripts were rendered on one thread only";
  EXPECT_LE(threads.size(), 4U);
}

// run_each runs the caller's own work on the batch's workers, every index
// once, each with a render object to render into; work that returns non-zero
// stops the batch (on one thread, at once: no index after it is taken).
TEST_F(Batch, RunEachRunsTheCallersWorkAndStopsWhenAsked) {
  struct job {
    const std::vector<std::string>& scripts;
    std::size_t stop_at;  // the index whose work asks the batch to stop
    std::vector<std::atomic<int>> calls;
    std::vector<std::vector<std::int16_t>> samples;
    std::vector<int> status;
    job(const std::vector<std::string>& s, std::size_t stop)
        : scripts(s), stop_at(stop), calls(s.size()), samples(s.size()), status(s.size()) {}
  };
  const auto work = [](void* user, std::size_t i, drumwav_render* r) {
    auto& j = *static_cast<job*>(user);
    j.calls[i].fetch_add(1);
    j.status[i] = drumwav_render_script(r, j.scripts[i].data(), j.scripts[i].size(), nullptr);
    std::size_t n = 0;
    const std::int16_t* p = drumwav_render_samples(r, &n);
    j.samples[i].assign(p, p + n);
    return i == j.stop_at ? 1 : 0;
  };
  job every(all, all.size());
  ASSERT_EQ(drumwav_run_each(all.size(), 4, work, &every, nullptr), DRUMWAV_OK);
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(every.calls[i].load(), 1) << i;
    EXPECT_EQ(every.status[i], expected[i].status) << i;
    EXPECT_EQ(every.samples[i], expected[i].samples) << i;
  }
  const std::size_t stop = all.size() / 2;
  job stopped(all, stop);
  ASSERT_EQ(drumwav_run_each(all.size(), 1, work, &stopped, nullptr), DRUMWAV_OK);
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(stopped.calls[i].load(), i <= stop ? 1 : 0) << i;
  }
  drumwav_error err{};
  EXPECT_EQ(drumwav_run_each(2, 0, nullptr, nullptr, &err), DRUMWAV_INVALID_ARGUMENT);
}

// Checks take no render object: each has its own render and exact mix, so
// several threads check at once and each gets the report of one check alone.
TEST(ConcurrentChecks, EachThreadGetsItsOwnReport) {
  const std::vector<std::string> s = scripts(12);
  const auto report_of = [](const std::string& script) {
    drumwav_error err{};
    drumwav_result* c = drumwav_check(script.data(), script.size(), nullptr, "s.txt", &err);
    EXPECT_NE(c, nullptr) << err.message;
    std::string text = c != nullptr ? static_cast<const char*>(drumwav_result_bytes(c, nullptr)) : "";
    drumwav_result_free(c);
    return text;
  };
  std::vector<std::string> alone;
  alone.reserve(s.size());
  for (const std::string& script : s) {
    alone.push_back(report_of(script));
  }
  std::vector<std::string> together(s.size());
  constexpr int thread_count = 4;
  std::vector<std::thread> threads;
  threads.reserve(thread_count);
  for (int t = 0; t < thread_count; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t k = static_cast<std::size_t>(t); k < s.size(); k += thread_count) {
        together[k] = report_of(s[k]);
      }
    });
  }
  for (std::thread& th : threads) {
    th.join();
  }
  EXPECT_EQ(together, alone);
}

// run_each_on runs the work on the caller's render objects, one thread each:
// every index once, each call with one of those objects, each render its
// single render's samples also when the objects held other renders before.
TEST_F(Batch, RunEachOnTheCallersObjects) {
  std::vector<drumwav_render*> objects;
  for (int k = 0; k < 3; ++k) {
    objects.push_back(drumwav_render_create());
    ASSERT_NE(objects.back(), nullptr);
    // Something else rendered in it first.
    ASSERT_EQ(drumwav_render_script(objects.back(), all[k].data(), all[k].size(), nullptr), DRUMWAV_OK);
  }
  struct job {
    const std::vector<std::string>& scripts;
    const std::vector<drumwav_render*>& objects;
    std::vector<std::atomic<int>> calls;
    std::vector<std::vector<std::int16_t>> samples;
    std::atomic<int> foreign{0};
    job(const std::vector<std::string>& s, const std::vector<drumwav_render*>& o)
        : scripts(s), objects(o), calls(s.size()), samples(s.size()) {}
  } j(all, objects);
  const auto work = [](void* user, std::size_t i, drumwav_render* r) {
    auto& k = *static_cast<job*>(user);
    k.calls[i].fetch_add(1);
    if (std::find(k.objects.begin(), k.objects.end(), r) == k.objects.end()) {
      k.foreign.fetch_add(1);
    }
    drumwav_render_script(r, k.scripts[i].data(), k.scripts[i].size(), nullptr);
    std::size_t n = 0;
    const std::int16_t* p = drumwav_render_samples(r, &n);
    k.samples[i].assign(p, p + n);
    return 0;
  };
  ASSERT_EQ(drumwav_run_each_on(objects.data(), objects.size(), all.size(), work, &j, nullptr), DRUMWAV_OK);
  EXPECT_EQ(j.foreign.load(), 0) << "work called with an object not the caller's";
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(j.calls[i].load(), 1) << i;
    EXPECT_EQ(j.samples[i], expected[i].samples) << i;
  }
  drumwav_error err{};
  EXPECT_EQ(drumwav_run_each_on(objects.data(), 0, 4, work, &j, &err), DRUMWAV_INVALID_ARGUMENT);
  drumwav_render* with_null[2] = {objects[0], nullptr};
  EXPECT_EQ(drumwav_run_each_on(with_null, 2, 4, work, &j, &err), DRUMWAV_INVALID_ARGUMENT);
  EXPECT_EQ(drumwav_run_each_on(nullptr, 0, 0, nullptr, nullptr, &err), DRUMWAV_OK);
  for (drumwav_render* r : objects) {
    drumwav_render_free(r);
  }
}

// The count without a render is the render's: the same status, line and
// number of samples for every script, and the object it used renders the
// next script as a new one would.
TEST_F(Batch, CountWithoutRenderingIsTheRenders) {
  drumwav_render* r = drumwav_render_create();
  ASSERT_NE(r, nullptr);
  for (std::size_t i = 0; i < all.size(); ++i) {
    drumwav_error err{};
    std::size_t count = 1;
    EXPECT_EQ(drumwav_render_count(r, all[i].data(), all[i].size(), &count, &err), expected[i].status) << i;
    EXPECT_EQ(err.status, expected[i].status) << i;
    EXPECT_EQ(err.line, expected[i].line) << i;
    EXPECT_EQ(count, expected[i].samples.size()) << i;
    std::size_t held = 1;
    drumwav_render_samples(r, &held);
    EXPECT_EQ(held, 0U) << "a count leaves no samples";
  }
  const std::string& last = all[5];
  std::size_t n = 0;
  ASSERT_EQ(drumwav_render_script(r, last.data(), last.size(), nullptr), DRUMWAV_OK);
  const std::int16_t* p = drumwav_render_samples(r, &n);
  EXPECT_EQ(std::vector<std::int16_t>(p, p + n), expected[5].samples);
  drumwav_error err{};
  EXPECT_EQ(drumwav_render_count(nullptr, "len 1 0 0\n", 10, &n, &err), DRUMWAV_INVALID_ARGUMENT);
  EXPECT_EQ(n, 0U);
  drumwav_render_free(r);
}

// A render starts from exactly the state of a new object, whatever the one
// before it did: after scripts that fill the bass drum's tables, the
// envelopes and the counts, every byte of the object is zero again but for
// the reader's room (built afresh by each render), the note of which buffer
// pages are in memory, and the tables' arena and the last values, which an
// empty directory and count make unreachable.
TEST_F(Batch, EveryRenderStartsFromTheStartState) {
  const std::unique_ptr<drumwav_render, decltype(&drumwav_render_free)> r(drumwav_render_create(),
                                                                          &drumwav_render_free);
  ASSERT_NE(r, nullptr);
  for (const std::size_t i : {0UL, 1UL, 2UL, 3UL, 7UL}) {
    ASSERT_EQ(drumwav_render_script(r.get(), all[i].data(), all[i].size(), nullptr), expected[i].status);
  }
  ASSERT_GT(r->state.tables.entries, 0U) << "the scripts use no table: the test shows nothing";
  synth::reset(r->state);
  const synth::render_state& s = r->state;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&s);
  const auto offset = [&](const void* p) { return static_cast<const unsigned char*>(p) - bytes; };
  std::vector<bool> skipped(sizeof s);
  const auto skip = [&](const void* p, std::size_t size) {
    std::fill_n(skipped.begin() + offset(p), size, true);
  };
  skip(&s.populated_end, sizeof s.populated_end);
  skip(s.tables.arena.data(), sizeof s.tables.arena);
  skip(s.tables.values.data(), sizeof s.tables.values);
  std::size_t nonzero = 0;
  for (std::size_t k = 0; k < sizeof s; ++k) {
    nonzero += !skipped[k] && bytes[k] != 0 ? 1 : 0;
  }
  EXPECT_EQ(nonzero, 0U) << "bytes of the state kept from the renders before";
}

// Asked for 0 threads, a batch runs one per processor the process may run
// on: under a mask of two processors (as taskset -c 0,1 gives), two.
TEST_F(Batch, DefaultThreadsAreTheProcessorsThisThreadMayUse) {
  EXPECT_GE(drumwav_default_threads(), 1U);
#if defined(__linux__)
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  if (CPU_COUNT(&before) < 3) {
    GTEST_SKIP() << "fewer than three processors to choose two of";
  }
  EXPECT_EQ(drumwav_default_threads(), static_cast<unsigned>(CPU_COUNT(&before)));
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  const unsigned threads = drumwav_default_threads();
  struct seen {
    std::vector<std::thread::id> ids;
  } s;
  s.ids.resize(all.size());
  const auto work = [](void* user, std::size_t i, drumwav_render* /*r*/) {
    static_cast<seen*>(user)->ids[i] = std::this_thread::get_id();
    // Long enough that a second worker, if there is one, takes indexes too.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
  };
  const int status = drumwav_run_each(all.size(), 0, work, &s, nullptr);
  sched_setaffinity(0, sizeof before, &before);
  EXPECT_EQ(threads, 2U);
  ASSERT_EQ(status, DRUMWAV_OK);
  std::sort(s.ids.begin(), s.ids.end());
  EXPECT_EQ(std::unique(s.ids.begin(), s.ids.end()) - s.ids.begin(), 2);
#endif
}

// A null array is accepted with a count of 0 but refused with a count of 3, and the refusal also
// fills in a message.
TEST(BatchEdges, EmptyAndInvalid) {
  EXPECT_EQ(drumwav_render_batch(nullptr, 0, 0, nullptr), DRUMWAV_OK);
  drumwav_error err{};
  EXPECT_EQ(drumwav_render_batch(nullptr, 3, 0, &err), DRUMWAV_INVALID_ARGUMENT);
  EXPECT_NE(err.message[0], '\0');
  EXPECT_EQ(drumwav_render_each(nullptr, nullptr, 2, 0, nullptr, nullptr, &err), DRUMWAV_INVALID_ARGUMENT);
  // A count-only entry: no buffer, the count still given.
  const std::string script = "len 10 0 0\ns_bd 0 5 1\n";
  drumwav_batch_entry e{};
  e.script = script.data();
  e.script_size = script.size();
  EXPECT_EQ(drumwav_render_batch(&e, 1, 2, nullptr), DRUMWAV_BUFFER_TOO_SMALL);
  EXPECT_EQ(e.sample_count, 441U);
}

}  // namespace
