#include "api/batch.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "api/render.h"

namespace drumwav_api {

unsigned default_threads() noexcept {
#if defined(__linux__)
  // The mask of the calling thread, which the workers inherit: a process
  // started under taskset, or in a container limited to some processors,
  // runs one worker per processor it may use, not per processor the machine
  // has. Masks of more processors than cpu_set_t holds are asked for with
  // room for more.
  for (std::size_t processors = CPU_SETSIZE; processors <= (std::size_t{1} << 20); processors *= 4) {
    cpu_set_t* set = CPU_ALLOC(processors);
    if (set == nullptr) {
      break;
    }
    const std::size_t bytes = CPU_ALLOC_SIZE(processors);
    CPU_ZERO_S(bytes, set);
    const int got = sched_getaffinity(0, bytes, set);
    const int count = got == 0 ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (got == 0) {
      if (count > 0) {
        return static_cast<unsigned>(count);
      }
      break;
    }
    if (errno != EINVAL) {
      break;  // EINVAL: a larger mask than asked for
    }
  }
#endif
  return std::max(1U, std::thread::hardware_concurrency());
}

namespace {

struct render_deleter {
  void operator()(drumwav_render* r) const { free_render(r); }
};
using render_ptr = std::unique_ptr<drumwav_render, render_deleter>;

// Runs work(*renders[k], i) for every i in 0 .. count-1 on one thread per
// render object (the calling thread the first's), each thread taking the
// next i, until work returns false: then no worker takes another i. Fewer
// threads run when the system refuses more.
// work is a template parameter rather than a std::function, whose making
// could allocate, and throw, before the boundary's guard.
template <class Work>
int run_on(std::span<drumwav_render* const> renders, std::size_t count, const Work& work,
           drumwav_error* err) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  auto worker = [&](drumwav_render* r) {
    for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < count && !stop.load();
         i = next.fetch_add(1, std::memory_order_relaxed)) {
      if (!work(*r, i)) {
        stop = true;
      }
    }
  };
  const std::size_t used = std::min(renders.size(), count);
  std::vector<std::thread> pool;
  pool.reserve(used - 1);
  for (std::size_t k = 1; k < used; ++k) {
    try {
      pool.emplace_back(worker, renders[k]);
    } catch (const std::exception&) {
      break;  // the threads started (and this one) share the work
    }
  }
  worker(renders[0]);
  for (std::thread& t : pool) {
    t.join();
  }
  return succeed(err);
}

// run_on with up to threads threads (0: default_threads()), each with a
// render object of its own, made for this batch; fewer threads run when
// memory refuses more objects, none when not even one can be had.
template <class Work>
int run(std::size_t count, unsigned threads, const Work& work, drumwav_error* err) noexcept {
  if (count == 0) {
    return succeed(err);
  }
  return guarded(err, [&] {
    std::size_t wanted = threads != 0 ? threads : default_threads();
    wanted = std::min(wanted, count);
    std::vector<render_ptr> renders;
    renders.reserve(wanted);
    for (std::size_t k = 0; k < wanted; ++k) {
      render_ptr r(create_render());
      if (!r) {
        break;
      }
      renders.push_back(std::move(r));
    }
    if (renders.empty()) {
      return fail(err, DRUMWAV_NO_MEMORY, 0, "out of memory for a render");
    }
    std::vector<drumwav_render*> objects;
    objects.reserve(renders.size());
    for (const render_ptr& r : renders) {
      objects.push_back(r.get());
    }
    return run_on(objects, count, work, err);
  });
}

}  // namespace

int render_entries(drumwav_batch_entry* entries, std::size_t count, unsigned threads, drumwav_error* err) {
  const int status = run(
      count, threads,
      [entries](drumwav_render& r, std::size_t i) {
        drumwav_batch_entry& e = entries[i];
        e.sample_count = 0;
        if (e.script == nullptr && e.script_size > 0) {
          fail(&e.error, DRUMWAV_INVALID_ARGUMENT, 0, "script: NULL");
          return true;
        }
        if (render(r, bytes_of(e.script, e.script_size), nullptr, &e.error) != DRUMWAV_OK) {
          return true;
        }
        const std::span<const std::int16_t> s = samples(r);
        e.sample_count = s.size();
        if (e.capacity < s.size() || (e.samples == nullptr && !s.empty())) {
          fail(&e.error, DRUMWAV_BUFFER_TOO_SMALL, 0, "samples holds fewer than the render");
          return true;
        }
        std::copy(s.begin(), s.end(), e.samples);
        return true;
      },
      err);
  if (status != DRUMWAV_OK) {
    return status;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (entries[i].error.status != DRUMWAV_OK) {
      return entries[i].error.status;
    }
  }
  return DRUMWAV_OK;
}

int render_each(const char* const* scripts, const std::size_t* sizes, std::size_t count, unsigned threads,
                drumwav_each_fn done, void* user, drumwav_error* err) {
  return run(
      count, threads,
      [&](drumwav_render& r, std::size_t i) {
        drumwav_error e{};
        int status = DRUMWAV_OK;
        if (scripts[i] == nullptr && sizes[i] > 0) {
          status = fail(&e, DRUMWAV_INVALID_ARGUMENT, 0, "script: NULL");
          synth::reset(r.state);
        } else {
          status = render(r, bytes_of(scripts[i], sizes[i]), nullptr, &e);
        }
        done(user, i, &r, status, &e);
        return true;
      },
      err);
}

int run_each(std::size_t count, unsigned threads, drumwav_work_fn work, void* user, drumwav_error* err) {
  return run(
      count, threads, [&](drumwav_render& r, std::size_t i) { return work(user, i, &r) == 0; }, err);
}

int run_each_on(drumwav_render* const* renders, std::size_t threads, std::size_t count, drumwav_work_fn work,
                void* user, drumwav_error* err) {
  if (count == 0) {
    return succeed(err);
  }
  return guarded(err, [&] {
    return run_on(
        std::span(renders, threads), count,
        [&](drumwav_render& r, std::size_t i) { return work(user, i, &r) == 0; }, err);
  });
}

}  // namespace drumwav_api
