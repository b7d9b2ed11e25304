// Many renders on several threads: every entry exactly its single render, in
// its own place, a bad script failing only its own entry. Built and run under
// ThreadSanitizer in CI as well.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "drumwav/drumwav.h"
#include "script_gen.h"

namespace {

std::vector<std::string> scripts(int n) {
  std::vector<std::string> s;
  for (int seed = 1; seed <= n; ++seed) {
    s.push_back(testing_support::make_script(static_cast<std::uint64_t>(seed) + 90000, {false}));
  }
  // Two that stop drumwav, at known lines, among the others.
  s[3] = "len 1000 0 0\ns_bd 0 100 1\nstop\n";
  s[s.size() - 2] = "nospace";
  return s;
}

struct single {
  int status = DRUMWAV_OK;
  std::int64_t line = 0;
  std::vector<std::int16_t> samples;
};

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
    const std::int16_t* p = drumwav_render_samples(r, &n);
    one.samples.assign(p, p + n);
    out.push_back(std::move(one));
  }
  drumwav_render_free(r);
  return out;
}

class Batch : public ::testing::Test {
 protected:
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
  ASSERT_EQ(expected[3].status, DRUMWAV_DATA_MISSING);
  ASSERT_EQ(expected[3].line, 3);
  for (const unsigned threads : {1U, 3U, 8U, 0U, 500U}) {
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
    EXPECT_NE(drumwav_render_batch(entries.data(), entries.size(), threads, &err), DRUMWAV_OK);
    EXPECT_EQ(err.status, DRUMWAV_OK) << "the batch itself ran";
    for (std::size_t i = 0; i < all.size(); ++i) {
      const drumwav_batch_entry& e = entries[i];
      if (i == 10 && !expected[10].samples.empty()) {
        EXPECT_EQ(e.error.status, DRUMWAV_BUFFER_TOO_SMALL);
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
  const auto done = [](void* user, std::size_t i, const drumwav_render* r, int status,
                       const drumwav_error* err) {
    auto& s = *static_cast<seen*>(user);
    s.calls[i].fetch_add(1);
    std::size_t n = 0;
    const std::int16_t* p = drumwav_render_samples(r, &n);
    s.samples[i].assign(p, p + n);
    s.status[i] = status == err->status ? status : -1;
    s.thread[i] = std::this_thread::get_id();
  };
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
