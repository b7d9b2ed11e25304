// The batch benchmark: N generated grooves rendered through the library in
// one process (drumwav_render_each on T threads, and on one), against the
// same N renders as drumwav processes run T at a time by xargs -P T. Every
// render produces its WAV file's bytes: the library's copied into memory,
// the processes' written to /dev/null, so neither pays for a file system.
// Before timing, every 50th groove's library bytes are compared with
// drumwav's file. Every library run also gives its processor time (all
// threads, user and system) and its page faults (minor, of the whole
// process).
//
// Usage: drumwav_batch_bench WORK_DIR [--scripts N] [--threads T] [--runs R] [--scaling]
//        drumwav_batch_bench --from LIST [--threads T] [--runs R] [--mode each|kept|fresh]
//        drumwav_batch_bench --single SCRIPT [--runs R]
//   T defaults to drumwav_default_threads(), the processors the process may
//   run on (taskset -c 0-10 gives 11).
//   --scaling: instead of the comparison with processes, the library on 1
//   to T threads: time, speed-up over one thread, processor time per
//   render (what grows when the threads compete for memory) and page
//   faults; the same for a loop of pure arithmetic (the machine's own
//   scaling, no memory); then the three ways of keeping results at T
//   threads (--mode).
//   --from: the scripts listed in LIST (a path a line) rendered on T
//   threads in one of three ways, one line "seconds S cpu C faults F
//   samples N" (bench/python_overhead.py compares render_many with it):
//     each   drumwav_render_each, each WAV file built in its worker's
//            buffer (the default);
//     kept   every script's samples kept, in one block allocated once for
//            the batch after drumwav_render_count has sized it (as the
//            Python module's render_many does; advised to huge pages as
//            NumPy advises its large arrays);
//     fresh  as each, with a new render object for every script rather
//            than one per worker, in pages fresh from the system (mmap):
//            what fresh states cost.
//   --single: the median time of one render of SCRIPT through the C API
//   into a buffer the caller keeps (render + copy of the samples), the
//   figure the Python module's overhead is measured against
//   (bench/python_overhead.py).
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "drumwav/drumwav.h"

namespace {

using clock_type = std::chrono::steady_clock;

// A 64-bit linear congruential generator: the grooves are the same on every
// machine.
class rng {
 public:
  explicit rng(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 7) {}
  double uniform(double lo, double hi) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return lo + (hi - lo) * static_cast<double>(state_ >> 11) / 9007199254740992.0;
  }
  bool chance(double p) { return uniform(0, 1) < p; }

 private:
  std::uint64_t state_;
};

// Two to four bars of sixteenths at 70 to 180 bpm: bass drum on the beats
// and now and then between, snare on two and four, hi-hats on the eighths,
// ghost notes; 1.5 to 10 s long.
std::string groove(std::uint64_t seed) {
  rng r(seed);
  const double step = 60000 / r.uniform(70, 180) / 4;
  const int steps = 16 * (2 + static_cast<int>(r.uniform(0, 3)));
  std::ostringstream s;
  s.precision(6);
  s << "len " << std::min(10000.0, steps * step + 400) << " 0 0\n";
  for (int k = 0; k < steps; ++k) {
    const double t = k * step;
    if (k % 4 == 0 || r.chance(0.12)) {
      s << "s_bd " << t << ' ' << r.uniform(150, 400) << ' ' << r.uniform(0.7, 1.0) << '\n';
    }
    if (k % 8 == 4 || r.chance(0.06)) {
      s << "s_sd " << t << ' ' << r.uniform(120, 250) << ' ' << r.uniform(0.3, 0.9) << '\n';
    }
    if (k % 2 == 0 || r.chance(0.3)) {
      s << (r.chance(0.1) ? "s_hho " : "s_hhc ") << t << ' ' << r.uniform(40, 300) << ' '
        << r.uniform(0.2, 0.5) << '\n';
    }
  }
  return s.str();
}

std::string read_all(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

double seconds_since(clock_type::time_point t0) {
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Every render's WAV file is built in its thread's buffer, and a sum taken
// over its bytes so that none is skipped; every 50th file is kept when
// asked, to be compared with drumwav's.
constexpr std::size_t kept_every = 50;

struct sink {
  bool keep_files = false;
  std::vector<std::vector<std::uint8_t>> wav;  // the kept files, by script
  std::atomic<std::uint64_t> sum{0};
  std::atomic<std::uint64_t> samples{0};
  std::atomic<int> failed{0};
};

void keep(void* user, std::size_t index, const drumwav_render* r, int status, const drumwav_error* /*err*/) {
  auto& s = *static_cast<sink*>(user);
  if (status != DRUMWAV_OK) {
    s.failed.fetch_add(1);
    return;
  }
  thread_local std::vector<std::uint8_t> out(DRUMWAV_WAV_HEADER_SIZE + 2 * DRUMWAV_MAX_SAMPLES);
  std::size_t size = 0;
  drumwav_render_copy_wav(r, out.data(), out.size(), &size, nullptr);
  std::uint64_t h = 0;
  for (std::size_t k = 0; k < size; k += 64) {
    h += out[k];
  }
  s.sum.fetch_add(h, std::memory_order_relaxed);
  s.samples.fetch_add((size - DRUMWAV_WAV_HEADER_SIZE) / 2, std::memory_order_relaxed);
  if (s.keep_files && index % kept_every == 0) {
    s.wav[index].assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size));
  }
}

// What one run cost: wall time, processor time of every thread (user and
// system) and minor page faults, of the whole process.
struct usage {
  double seconds = 0;
  double cpu = 0;
  long faults = 0;
};

usage now_usage() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * t.tv_usec; };
  return {0, secs(u.ru_utime) + secs(u.ru_stime), u.ru_minflt};
}

template <class Run>
usage measure(Run run) {
  const usage a = now_usage();
  const auto t0 = clock_type::now();
  run();
  const double wall = seconds_since(t0);
  const usage b = now_usage();
  return {wall, b.cpu - a.cpu, b.faults - a.faults};
}

// The medians of each figure over the runs.
usage median_of(const std::vector<usage>& runs) {
  std::vector<double> w;
  std::vector<double> c;
  std::vector<double> f;
  for (const usage& u : runs) {
    w.push_back(u.seconds);
    c.push_back(u.cpu);
    f.push_back(static_cast<double>(u.faults));
  }
  return {median(w), median(c), static_cast<long>(median(f))};
}

struct batch {
  std::vector<const char*> data;
  std::vector<std::size_t> sizes;
  explicit batch(const std::vector<std::string>& scripts) {
    for (const std::string& x : scripts) {
      data.push_back(x.data());
      sizes.push_back(x.size());
    }
  }
};

void each_run(const batch& b, unsigned threads, sink& s) {
  if (drumwav_render_each(b.data.data(), b.sizes.data(), b.data.size(), threads, keep, &s, nullptr) !=
      DRUMWAV_OK) {
    std::fprintf(stderr, "the batch failed\n");
    std::exit(1);
  }
}

// The ways of keeping the results (--mode), on one batch of scripts.
enum class mode { each, kept, fresh };

struct kept_job {
  const batch& b;
  std::vector<std::size_t> counts;
  std::vector<std::size_t> starts;
  std::int16_t* out = nullptr;
  std::atomic<int> failed{0};
};

usage run_mode(const batch& b, unsigned threads, mode m, std::uint64_t& samples) {
  if (m == mode::each) {
    sink s;
    const usage u = measure([&] { each_run(b, threads, s); });
    samples = s.samples.load();
    return u;
  }
  if (m == mode::fresh) {
    sink s;
    const auto fresh = [](void* user, std::size_t i, drumwav_render* /*worker's*/) {
      auto& k = *static_cast<std::pair<const batch*, sink*>*>(user);
      // Pages straight from the system, as a new process's: the C
      // library's allocator would hand back the last object's memory,
      // zeroed by calloc rather than by the system.
      const std::size_t size = drumwav_render_size();
      void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      drumwav_render* r = memory == MAP_FAILED ? nullptr : drumwav_render_place(memory, size, nullptr);
      if (r == nullptr) {
        std::fprintf(stderr, "no memory for a render object\n");
        std::exit(1);
      }
      drumwav_error err{};
      const int status = drumwav_render_script(r, k.first->data[i], k.first->sizes[i], &err);
      keep(k.second, i, r, status, &err);
      munmap(memory, size);
      return 0;
    };
    std::pair<const batch*, sink*> k{&b, &s};
    const usage u = measure([&] { drumwav_run_each(b.data.size(), threads, fresh, &k, nullptr); });
    samples = s.samples.load();
    return u;
  }
  kept_job j{b, std::vector<std::size_t>(b.data.size()), std::vector<std::size_t>(b.data.size() + 1)};
  std::size_t total = 0;
  void* block = nullptr;
  std::size_t bytes = 0;
  const usage u = measure([&] {
    const auto count = [](void* user, std::size_t i, drumwav_render* r) {
      auto& k = *static_cast<kept_job*>(user);
      if (drumwav_render_count(r, k.b.data[i], k.b.sizes[i], &k.counts[i], nullptr) != DRUMWAV_OK) {
        k.failed.fetch_add(1);
      }
      return 0;
    };
    drumwav_run_each(b.data.size(), threads, count, &j, nullptr);
    for (std::size_t i = 0; i < j.counts.size(); ++i) {
      j.starts[i + 1] = j.starts[i] + j.counts[i];
    }
    total = j.starts.back();
    bytes = std::max<std::size_t>(1, total * sizeof(std::int16_t));
    block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
      std::fprintf(stderr, "no memory for the batch's samples\n");
      std::exit(1);
    }
#ifdef MADV_HUGEPAGE
    madvise(block, bytes, MADV_HUGEPAGE);
#endif
    j.out = static_cast<std::int16_t*>(block);
    const auto render = [](void* user, std::size_t i, drumwav_render* r) {
      auto& k = *static_cast<kept_job*>(user);
      std::size_t n = 0;
      if (drumwav_render_script(r, k.b.data[i], k.b.sizes[i], nullptr) != DRUMWAV_OK ||
          drumwav_render_copy_samples(r, k.out + k.starts[i], k.counts[i], &n, nullptr) != DRUMWAV_OK) {
        k.failed.fetch_add(1);
      }
      return 0;
    };
    drumwav_run_each(b.data.size(), threads, render, &j, nullptr);
  });
  munmap(block, bytes);
  if (j.failed.load() != 0) {
    std::fprintf(stderr, "%d scripts failed\n", j.failed.load());
    std::exit(1);
  }
  samples = total;
  return u;
}

const char* name_of(mode m) { return m == mode::each ? "each" : m == mode::kept ? "kept" : "fresh"; }

// A loop of arithmetic in registers for about as long as a render: how the
// machine itself scales with threads when nothing is asked of memory.
int spin(void* user, std::size_t i, drumwav_render* /*r*/) {
  double x = static_cast<double>(i);
  for (int k = 0; k < 400000; ++k) {
    x = x * 0.999999 + 1.0;
  }
  static_cast<std::atomic<double>*>(user)->store(x, std::memory_order_relaxed);
  return 0;
}

void scaling(const std::vector<std::string>& scripts, unsigned threads, int runs) {
  const batch b(scripts);
  std::printf("grooves %zu, 1 to %u threads, median of %d runs\n", scripts.size(), threads, runs);
  // The last column is the renders' speed-up over the arithmetic's: what
  // rendering loses beyond what the machine (and its other load) does.
  std::printf("%7s %9s %10s %8s %10s %14s %9s %9s %9s %6s\n", "threads", "seconds", "renders/s", "speed-up",
              "efficiency", "cpu us/render", "faults", "arith s", "speed-up", "ratio");
  double one = 0;
  double arith_one = 0;
  std::atomic<double> sunk{0};
  for (unsigned t = 1; t <= threads; ++t) {
    std::vector<usage> lib;
    std::vector<usage> arith;
    for (int run = 0; run < runs; ++run) {
      std::uint64_t samples = 0;
      lib.push_back(run_mode(b, t, mode::each, samples));
      arith.push_back(measure([&] { drumwav_run_each(scripts.size(), t, spin, &sunk, nullptr); }));
    }
    const usage u = median_of(lib);
    const usage a = median_of(arith);
    if (t == 1) {
      one = u.seconds;
      arith_one = a.seconds;
    }
    std::printf("%7u %9.3f %10.0f %7.2fx %9.0f%% %14.1f %9ld %9.3f %8.2fx %6.3f\n", t, u.seconds,
                static_cast<double>(scripts.size()) / u.seconds, one / u.seconds, 100 * one / u.seconds / t,
                1e6 * u.cpu / static_cast<double>(scripts.size()), u.faults, a.seconds, arith_one / a.seconds,
                (one / u.seconds) / (arith_one / a.seconds));
  }
  std::printf("\nthe results kept three ways, %u threads:\n", threads);
  std::printf("%6s %9s %14s %9s %14s\n", "mode", "seconds", "cpu us/render", "faults", "faults/render");
  for (const mode m : {mode::each, mode::fresh, mode::kept}) {
    std::vector<usage> r;
    for (int run = 0; run < runs; ++run) {
      std::uint64_t samples = 0;
      r.push_back(run_mode(b, threads, m, samples));
    }
    const usage u = median_of(r);
    std::printf("%6s %9.3f %14.1f %9ld %14.1f\n", name_of(m), u.seconds,
                1e6 * u.cpu / static_cast<double>(scripts.size()), u.faults,
                static_cast<double>(u.faults) / static_cast<double>(scripts.size()));
  }
}

int single(const std::string& path, int runs) {
  const std::string script = read_all(path);
  drumwav_render* r = drumwav_render_create();
  std::vector<std::int16_t> out(DRUMWAV_MAX_SAMPLES);
  std::vector<double> t;
  // One render first fills the tables, as the Python side's does.
  drumwav_render_script(r, script.data(), script.size(), nullptr);
  for (int k = 0; k < runs; ++k) {
    const auto t0 = clock_type::now();
    std::size_t n = 0;
    if (drumwav_render_script(r, script.data(), script.size(), nullptr) != DRUMWAV_OK ||
        drumwav_render_copy_samples(r, out.data(), out.size(), &n, nullptr) != DRUMWAV_OK) {
      return 1;
    }
    t.push_back(seconds_since(t0));
  }
  drumwav_render_free(r);
  std::printf("c_call_us %.1f\n", median(t) * 1e6);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: %s WORK_DIR [--scripts N] [--threads T] [--runs R] [--scaling] | --from LIST "
                 "[--threads T] [--runs R] [--mode each|kept|fresh] | --single SCRIPT\n",
                 argv[0]);
    return 2;
  }
  std::size_t count = 10000;
  unsigned threads = drumwav_default_threads();
  int runs = 3;
  bool scale = false;
  std::string single_path;
  std::string from;
  mode how = mode::each;
  std::string work = argv[1];
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (a == "--scaling") {
      scale = true;
    } else if (k + 1 == argc) {
      break;
    } else if (a == "--scripts") {
      count = std::stoul(argv[++k]);
    } else if (a == "--threads") {
      threads = static_cast<unsigned>(std::stoul(argv[++k]));
    } else if (a == "--runs") {
      runs = std::stoi(argv[++k]);
    } else if (a == "--single") {
      single_path = argv[++k];
    } else if (a == "--from") {
      from = argv[++k];
    } else if (a == "--mode") {
      const std::string m = argv[++k];
      how = m == "kept" ? mode::kept : m == "fresh" ? mode::fresh : mode::each;
    }
  }
  if (!single_path.empty()) {
    return single(single_path, std::max(runs, 101));
  }
  if (!from.empty()) {
    std::vector<std::string> scripts;
    std::ifstream list(from);
    for (std::string path; std::getline(list, path);) {
      scripts.push_back(read_all(path));
    }
    const batch b(scripts);
    std::vector<usage> r;
    r.reserve(static_cast<std::size_t>(std::max(runs, 0)));
    std::uint64_t samples = 0;
    run_mode(b, threads, how, samples);  // once, as the runs after it will find the machine
    for (int run = 0; run < runs; ++run) {
      r.push_back(run_mode(b, threads, how, samples));
    }
    const usage u = median_of(r);
    std::printf("seconds %.4f cpu %.4f faults %ld samples %llu\n", u.seconds, u.cpu, u.faults,
                static_cast<unsigned long long>(samples));
    return 0;
  }

  const std::filesystem::path dir = std::filesystem::path(work) / "grooves";
  std::filesystem::create_directories(dir);
  std::vector<std::string> scripts;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    scripts.push_back(groove(i));
    char name[32];
    std::snprintf(name, sizeof name, "%06zu.txt", i);
    names.push_back((dir / name).string());
    std::ofstream(names.back(), std::ios::binary) << scripts.back();
  }

  // The library's bytes are drumwav's.
  sink check;
  check.keep_files = true;
  check.wav.resize(scripts.size());
  each_run(batch(scripts), threads, check);
  if (check.failed.load() != 0) {
    std::fprintf(stderr, "%d grooves failed\n", check.failed.load());
    return 1;
  }
  const std::string tmp = (std::filesystem::path(work) / "check.wav").string();
  for (std::size_t i = 0; i < scripts.size(); i += kept_every) {
    const std::string cmd = std::string(DRUMWAV_EXE) + " " + tmp + " < " + names[i] + " > /dev/null";
    const std::string file = std::system(cmd.c_str()) == 0 ? read_all(tmp) : std::string();
    if (file != std::string(check.wav[i].begin(), check.wav[i].end())) {
      std::fprintf(stderr, "groove %zu: the library's bytes differ from drumwav's file\n", i);
      return 1;
    }
  }
  const std::uint64_t samples = check.samples.load();
  if (scale) {
    scaling(scripts, threads, runs);
    return 0;
  }
  const std::string list = (std::filesystem::path(work) / "list").string();
  {
    std::ofstream l(list);
    for (const std::string& n : names) {
      l << n << '\n';
    }
  }

  const batch all(scripts);
  std::vector<usage> lib_n;
  std::vector<usage> lib_1;
  std::vector<double> procs;
  for (int run = 0; run < runs; ++run) {
    std::uint64_t rendered = 0;
    lib_n.push_back(run_mode(all, threads, mode::each, rendered));
    lib_1.push_back(run_mode(all, 1, mode::each, rendered));
    // 50 scripts per shell, so the shell's own start costs little.
    const std::string cmd =
        "xargs -P " + std::to_string(threads) +
        " -n 50 sh -c 'for f do \"$0\" /dev/null < \"$f\" > /dev/null || exit 255; done' " + DRUMWAV_EXE +
        " < " + list;
    const auto t0 = clock_type::now();
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "the processes failed\n");
      return 1;
    }
    procs.push_back(seconds_since(t0));
  }
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) < 0) {
    load[0] = -1;
  }
  const usage un = median_of(lib_n);
  const usage u1 = median_of(lib_1);
  const double n = un.seconds;
  const double one = u1.seconds;
  const double p = median(procs);
  std::printf("grooves %zu, %.1f s of audio, %u threads, median of %d runs; load average %.2f %.2f %.2f\n",
              count, static_cast<double>(samples) / DRUMWAV_SAMPLE_RATE, threads, runs, load[0], load[1],
              load[2]);
  std::printf("library, %u threads   %8.3f s  %8.0f renders/s  %8.1f cpu us/render  %7ld faults\n", threads,
              n, static_cast<double>(count) / n, 1e6 * un.cpu / static_cast<double>(count), un.faults);
  std::printf("library, 1 thread     %8.3f s  %8.0f renders/s  %8.1f cpu us/render  %7ld faults\n", one,
              static_cast<double>(count) / one, 1e6 * u1.cpu / static_cast<double>(count), u1.faults);
  std::printf("processes, xargs -P %u %8.3f s  %8.0f renders/s\n", threads, p,
              static_cast<double>(count) / p);
  std::printf("processes / library %.2fx, 1 thread / %u threads %.2fx\n", p / n, threads, one / n);
  return 0;
}
