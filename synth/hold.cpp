#include "synth/hold.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>
#if defined(__linux__)
#include <sched.h>
#endif

#include "synth/buffer.h"
#include "synth/fastblock.h"
#include "synth/noise.h"
#include "synth/tables.h"
#include "synth/voice_span.h"

namespace synth {

DRUMWAV_PER_THREAD constinit int render_thread = 0;

namespace {

struct held_voice {
  renderer render;
  std::int32_t start;
  std::int32_t length;
  double ampl;
  std::uint64_t noise;  // the noise state at the voice's start
  std::int64_t lo;      // the positions it may reach: [lo, hi), inside the buffer
  std::int64_t hi;
  std::uint32_t work;  // its cost per sample, in work units
};

// At most this many voices are held (56 bytes each, 224 KiB, in pages the
// process touches only as voices fill them), and their windows visited at
// most visit_budget times in all: every visit costs a renderer call, a
// silence search and two noise skips, so a script of many long voices mixes
// them into os rather than pay that once per window. When either would be
// exceeded, the voices held so far are mixed into os and holding starts
// again.
constexpr std::size_t max_held = 4096;
constexpr std::int64_t visit_budget = 16384;

std::array<held_voice, max_held> held;
std::size_t held_count = 0;
std::int64_t visits = 0;
bool active = false;
int threads_allowed = 0;  // set_render_threads

// A thread is started for each 2,000,000 units of work beyond the first
// (about 1 ms of rendering on the machines measured, bench/README.md).
// Starting one and having it reach its first window costs 0.1 to 0.25 ms
// there, and a shorter render is not made faster by more threads.
std::uint64_t thread_work = 2000000;  // forced_threads sets it to 1

// A worker thread's part: the windows it takes and the counts of the
// certified evaluation it made.
struct worker {
  const std::function<void(std::size_t, fast::counters*)>* work;
  std::size_t index;
  fast::counters counts;
};

void* run_worker(void* p) {
  auto* w = static_cast<worker*>(p);
  render_thread = static_cast<int>(w->index);
  (*w->work)(w->index, &w->counts);
  return nullptr;
}

// A worker's stack, in bytes: a renderer needs about 50 KiB; the default
// would reserve 8 MiB.
constexpr std::size_t worker_stack = std::size_t{1} << 20;

// Starts a thread for w, on any processor the process may use but the one
// this thread runs on: left to itself the scheduler tends to queue a new
// thread behind its creator until the creator is done (measured: the render
// then took as long as on one thread). Returns false when no thread can be
// had.
bool start_worker(worker& w, pthread_t& id) {
#if defined(__EMSCRIPTEN__)
  (void)w;
  (void)id;
  return false;  // the page's build has no threads
#else
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    return false;
  }
  pthread_attr_setstacksize(&attr, worker_stack);
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  const int here = sched_getcpu();
  if (sched_getaffinity(0, sizeof set, &set) == 0 && here >= 0 && CPU_COUNT(&set) > 1) {
    CPU_CLR(here, &set);
    pthread_attr_setaffinity_np(&attr, sizeof set, &set);
  }
#endif
  const bool started = pthread_create(&id, &attr, run_worker, &w) == 0;
  pthread_attr_destroy(&attr);
  return started;
#endif
}

// One window buffer per thread, touched only by a thread that renders.
std::array<std::array<std::int16_t, window_samples>, max_render_threads> window_buffers;

// The windows a voice reaching positions [lo, hi) is visited in.
std::int64_t windows_of(std::int64_t lo, std::int64_t hi) {
  return (hi - 1) / window_samples - lo / window_samples + 1;
}

// The processors this process may run on, at most max_render_threads.
int processors() {
#if defined(__EMSCRIPTEN__)
  return 1;  // the page's build has no threads
#else
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    return std::clamp(CPU_COUNT(&set), 1, max_render_threads);
  }
#endif
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, max_render_threads);
#endif
}

// Renders the held voices' parts at positions [lo, hi) on this thread, each
// from its own noise state, into `into` (positions lo .. hi-1 at into[0 ..
// hi-lo)), or into os when it is nullptr; leaves the thread's noise state
// and window as it found them.
void render_held(std::int64_t lo, std::int64_t hi, std::int16_t* into) {
  const mix_window whole = current_window;
  const std::uint64_t live = noise_state;
  current_window = {lo, hi, into};
  for (std::size_t k = 0; k < held_count; ++k) {
    const held_voice& v = held[k];
    if (v.lo < hi && v.hi > lo) {
      noise_state = v.noise;
      v.render(v.start, v.length, v.ampl);
    }
  }
  noise_state = live;
  current_window = whole;
}

// render_window's work, for callers that have turned holding off already.
void fill_window(std::int64_t lo, std::int64_t hi, std::int16_t* out) {
  // os beyond written_end is zero, and its pages need not be read.
  const std::int64_t from_os = std::clamp<std::int64_t>(written_end - lo, 0, hi - lo);
  std::memcpy(out, os.data() + lo, static_cast<std::size_t>(2 * from_os));
  std::fill(out + from_os, out + (hi - lo), std::int16_t{0});
  render_held(lo, hi, out);
}

// How many threads the windows of [0, count) are worth, at most `most`.
int threads_for(std::int64_t count, int most) {
  std::uint64_t total = 0;
  for (std::size_t k = 0; k < held_count; ++k) {
    const held_voice& v = held[k];
    const std::int64_t reach = std::min(v.hi, count) - v.lo;
    total += reach > 0 ? static_cast<std::uint64_t>(reach) * v.work : 0;
  }
  const std::int64_t windows = (count + window_samples - 1) / window_samples;
  const auto worth = static_cast<std::int64_t>(1 + total / thread_work);
  return static_cast<int>(std::clamp<std::int64_t>(std::min<std::int64_t>(worth, windows), 1, most));
}

// Fills, on this thread, the tables of the bass drums reaching [0, count)
// whose length another of them shares; the threads then only read the
// tables. A drum of a length of its own gains nothing from a table (filling
// it costs what computing its values does), so it computes its values on
// whichever thread renders it.
void fill_shared_tables(std::int64_t count) {
  std::vector<const held_voice*> drums;
  for (std::size_t k = 0; k < held_count; ++k) {
    if (held[k].render == gen_bd && held[k].lo < count) {
      drums.push_back(&held[k]);
    }
  }
  std::stable_sort(drums.begin(), drums.end(),
                   [](const held_voice* a, const held_voice* b) { return a->length < b->length; });
  for (std::size_t k = 0; k < drums.size(); ++k) {
    const bool shared = (k > 0 && drums[k - 1]->length == drums[k]->length) ||
                        (k + 1 < drums.size() && drums[k + 1]->length == drums[k]->length);
    if (shared) {
      prepare_bd(drums[k]->start, drums[k]->length, drums[k]->ampl);
    }
  }
}

}  // namespace

bool hold(renderer render, std::int32_t start, std::int32_t length, double ampl, std::uint64_t draws,
          std::uint32_t work) {
  if (!active || exact_target != nullptr) {
    return false;
  }
  const span s = in_buffer(start, length);
  if (s.lo < s.hi) {
    const std::int64_t lo = start + s.lo;
    const std::int64_t hi = start + s.hi;
    const std::int64_t cost = windows_of(lo, hi);
    if (held_count == max_held || visits + cost > visit_budget) {
      settle();
    }
    held[held_count++] = {render, start, length, ampl, noise_state, lo, hi, work};
    visits += cost;
  }
  noise_skip(draws);
  return true;
}

bool holding() { return held_count > 0; }

void render_window(std::int64_t lo, std::int64_t hi, std::int16_t* out) {
  const bool was_active = active;
  active = false;  // the renderers called below must render, not hold
  fill_window(lo, hi, out);
  active = was_active;
}

void settle(std::int64_t lo, std::int64_t hi) {
  if (held_count == 0) {
    return;
  }
  const bool was_active = active;
  active = false;  // the renderers called below must render, not hold
  render_held(lo, hi, nullptr);
  drop_held();
  active = was_active;
}

void drop_held() {
  held_count = 0;
  visits = 0;
}

forced_threads::forced_threads(int threads)
    : previous_threads_(threads_allowed), previous_work_(thread_work) {
  set_render_threads(threads);
  thread_work = 1;
}

forced_threads::~forced_threads() {
  threads_allowed = previous_threads_;
  thread_work = previous_work_;
}

void set_render_threads(int n) { threads_allowed = std::clamp(n, 0, max_render_threads); }

bool render_windows(std::int64_t count, bool shared, const window_sink& put) {
  const bool was_active = active;
  active = false;
  const std::int64_t windows = (count + window_samples - 1) / window_samples;
  const int most = !shared ? 1 : threads_allowed > 0 ? threads_allowed : processors();
  const int n = most == 1 ? 1 : threads_for(count, most);
  std::atomic<std::int64_t> next{0};
  std::atomic<bool> failed{false};
  // Takes windows in order until none is left; the thread's counts of the
  // certified evaluation go to counts.
  const std::function<void(std::size_t, fast::counters*)> work = [&](std::size_t t, fast::counters* counts) {
    std::int16_t* out = window_buffers[t].data();
    const fast::counters before = fast::stats;
    for (std::int64_t w = next++; w < windows && !failed; w = next++) {
      const std::int64_t lo = w * window_samples;
      const std::int64_t hi = std::min(lo + window_samples, count);
      fill_window(lo, hi, out);
      if (!put(lo, out, static_cast<std::size_t>(hi - lo))) {
        failed = true;
      }
    }
    if (counts != nullptr) {
      const fast::counters& c = fast::stats;
      *counts = {c.samples - before.samples, c.fallbacks - before.fallbacks,
                 c.mismatches - before.mismatches};
    }
  };
  if (n <= 1) {
    work(0, nullptr);
  } else {
    fill_shared_tables(count);
    freeze_tables(true);
    std::vector<worker> workers(static_cast<std::size_t>(n - 1));
    std::vector<pthread_t> ids(workers.size());
    std::size_t started = 0;
    while (started < workers.size()) {
      workers[started] = {&work, started + 1, {}};
      if (!start_worker(workers[started], ids[started])) {
        break;  // no more threads to be had: those running share the windows
      }
      ++started;
    }
    work(0, nullptr);
    for (std::size_t t = 0; t < started; ++t) {
      pthread_join(ids[t], nullptr);
      fast::stats.samples += workers[t].counts.samples;
      fast::stats.fallbacks += workers[t].counts.fallbacks;
      fast::stats.mismatches += workers[t].counts.mismatches;
    }
    freeze_tables(false);
  }
  active = was_active;
  return !failed;
}

void hold_voices(bool on) { active = on; }

hold_scope::hold_scope() : previous_(active) { active = true; }

hold_scope::~hold_scope() {
  settle();
  active = previous_;
}

}  // namespace synth
