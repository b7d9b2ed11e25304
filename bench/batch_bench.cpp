// The batch benchmark: N generated grooves rendered through the library in
// one process (drumwav_render_each on T threads, and on one), against the
// same N renders as drumwav processes run T at a time by xargs -P T. Every
// render produces its WAV file's bytes: the library's copied into memory,
// the processes' written to /dev/null, so neither pays for a file system.
// Before timing, every 50th groove's library bytes are compared with
// drumwav's file.
//
// Usage: drumwav_batch_bench WORK_DIR [--scripts N] [--threads T] [--runs R]
//        drumwav_batch_bench --single SCRIPT [--runs R]
//   --single: the median time of one render of SCRIPT through the C API
//   into a buffer the caller keeps (render + copy of the samples), the
//   figure the Python module's overhead is measured against
//   (bench/python_overhead.py).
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

double library_run(const std::vector<std::string>& scripts, unsigned threads, sink& s) {
  std::vector<const char*> data;
  std::vector<std::size_t> sizes;
  for (const std::string& x : scripts) {
    data.push_back(x.data());
    sizes.push_back(x.size());
  }
  const auto t0 = clock_type::now();
  if (drumwav_render_each(data.data(), sizes.data(), data.size(), threads, keep, &s, nullptr) != DRUMWAV_OK) {
    std::fprintf(stderr, "the batch failed\n");
    std::exit(1);
  }
  return seconds_since(t0);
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
    std::fprintf(stderr, "usage: %s WORK_DIR [--scripts N] [--threads T] [--runs R] | --single SCRIPT\n",
                 argv[0]);
    return 2;
  }
  std::size_t count = 10000;
  unsigned threads = std::max(1U, std::thread::hardware_concurrency());
  int runs = 3;
  std::string single_path;
  std::string work = argv[1];
  for (int k = 1; k + 1 < argc; ++k) {
    const std::string a = argv[k];
    if (a == "--scripts") {
      count = std::stoul(argv[++k]);
    } else if (a == "--threads") {
      threads = static_cast<unsigned>(std::stoul(argv[++k]));
    } else if (a == "--runs") {
      runs = std::stoi(argv[++k]);
    } else if (a == "--single") {
      single_path = argv[++k];
    }
  }
  if (!single_path.empty()) {
    return single(single_path, std::max(runs, 101));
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
  library_run(scripts, threads, check);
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
  const std::string list = (std::filesystem::path(work) / "list").string();
  {
    std::ofstream l(list);
    for (const std::string& n : names) {
      l << n << '\n';
    }
  }

  std::vector<double> lib_n;
  std::vector<double> lib_1;
  std::vector<double> procs;
  for (int run = 0; run < runs; ++run) {
    sink a;
    lib_n.push_back(library_run(scripts, threads, a));
    sink b;
    lib_1.push_back(library_run(scripts, 1, b));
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
  const double n = median(lib_n);
  const double one = median(lib_1);
  const double p = median(procs);
  std::printf("grooves %zu, %.1f s of audio, %u threads, median of %d runs; load average %.2f %.2f %.2f\n",
              count, static_cast<double>(samples) / DRUMWAV_SAMPLE_RATE, threads, runs, load[0], load[1],
              load[2]);
  std::printf("library, %u threads   %8.3f s  %8.0f renders/s\n", threads, n, static_cast<double>(count) / n);
  std::printf("library, 1 thread     %8.3f s  %8.0f renders/s\n", one, static_cast<double>(count) / one);
  std::printf("processes, xargs -P %u %8.3f s  %8.0f renders/s\n", threads, p,
              static_cast<double>(count) / p);
  std::printf("processes / library %.2fx, 1 thread / %u threads %.2fx\n", p / n, threads, one / n);
  return 0;
}
