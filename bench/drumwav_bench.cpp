// Times the straightforward reference renderer and the program's renderers
// side by side on the same workload scripts, checks that both give the same
// file, and prints median times and their ratio. Each workload is also run
// through the real drumwav executable, for its wall time and peak memory,
// pair by pair with the floor program (floor.c: read the script, write as
// many zero bytes, print the closing text): their ratio is what the whole
// process costs beyond the least any program can do for the same job.
//
// Usage: drumwav_bench WORKLOAD_DIR [--runs N] [--pairs N] [--cpu N] [--cpus N]
//                      [--only NAME] [--huge-reference]
// --pairs: process runs of each program (default 101); --cpu: the processor
// both programs are pinned to (default the most idle one this process may
// use; -1 leaves them unpinned); --cpus N: pin them to the N most idle ones
// instead (both programs render on one thread whatever the set).
// The workloads are written by make_workloads.py. The reference needs minutes
// on the "huge" workload (it evaluates every one of its 2^31-sample voices),
// so it is only timed there with --huge-reference.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "reference.h"
#include "script/commands.h"
#include "synth/fastblock.h"

extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;

struct workload {
  const char* name;
  bool slow_reference;  // the reference is timed only on request
  double floor_target;  // the most exe ms / floor ms aimed at; 0 for none
};

constexpr workload workloads[] = {
    {"empty", false, 1.0}, {"silence", false, 1.0}, {"groove", false, 1.15}, {"dense", false, 0},
    {"long-bd", false, 0}, {"long-sd", false, 0},   {"long-hats", false, 0}, {"varied", false, 0},
    {"huge", true, 0},     {"parse", false, 0},
};

// Peak resident set every workload is to stay below, in KB.
constexpr long peak_target_kb = 16000;

// The render state every in-process run uses, as drumwav uses its one.
synth::render_state& bench_state() {
  static const synth::state_ptr state = synth::make_render_state();
  return *state;
}

// Renders the script in process from the start state (reference::render
// resets the state, tables and all, as in a fresh process); returns the WAV
// bytes and the seconds taken.
std::vector<std::uint8_t> timed_render(const std::string& script, const script::command_table& table,
                                       double& seconds) {
  const auto t0 = clock_type::now();
  auto bytes = reference::render(bench_state(), script, table);
  seconds = std::chrono::duration<double>(clock_type::now() - t0).count();
  return bytes;
}

struct process_run {
  double seconds = 0;
  bool ok = false;
};

// Runs argv with the script file as standard input and standard output
// discarded, and measures its wall time. posix_spawn does not copy this
// process's (large) address space first.
process_run run_program(const std::vector<std::string>& args, const std::string& script_path) {
  posix_spawn_file_actions_t io;
  posix_spawn_file_actions_init(&io);
  posix_spawn_file_actions_addopen(&io, STDIN_FILENO, script_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&io, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  process_run r;
  const auto t0 = clock_type::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &io, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&io);
  int status = 0;
  if (spawned != 0 || ::waitpid(pid, &status, 0) != pid) {
    return r;
  }
  r.seconds = std::chrono::duration<double>(clock_type::now() - t0).count();
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

// Peak resident set of drumwav in KB, from GNU time, or -1 without it. The
// child's own resource usage would also count the address space of the
// process it was started from; time is small, this benchmark is not.
long peak_rss_kb(const std::string& script_path, const std::string& out, const std::string& report) {
  constexpr const char* time_exe = "/usr/bin/time";
  if (::access(time_exe, X_OK) != 0) {
    return -1;
  }
  const process_run p = run_program({time_exe, "-f", "%M", "-o", report, DRUMWAV_EXE, out}, script_path);
  std::ifstream f(report);
  long kb = -1;
  if (!p.ok || !(f >> kb)) {
    return -1;
  }
  return kb;
}

// Idle time of each processor so far, in clock ticks, from /proc/stat
// (empty where that cannot be read).
std::vector<long long> idle_ticks() {
  std::ifstream f("/proc/stat");
  std::vector<long long> idle;
  std::string line;
  while (std::getline(f, line)) {
    int cpu = 0;
    long long user = 0;
    long long nice = 0;
    long long sys = 0;
    long long idle_now = 0;
    if (std::sscanf(line.c_str(), "cpu%d %lld %lld %lld %lld", &cpu, &user, &nice, &sys, &idle_now) == 5 &&
        cpu >= 0 && cpu < CPU_SETSIZE) {
      idle.resize(std::max(idle.size(), static_cast<std::size_t>(cpu) + 1), -1);
      idle[static_cast<std::size_t>(cpu)] = idle_now;
    }
  }
  return idle;
}

// Pins this process, and so every program it starts, to processors: cpu, or
// when cpu is -2 the `count` of those it may use that were idle longest over
// the next half second (other jobs on a shared machine keep some busy).
// Returns the processors, or an empty list when left unpinned.
std::vector<int> pin(int cpu, int count) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (cpu == -1 || sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
    return {};
  }
  std::vector<int> chosen;
  if (cpu == -2) {
    const std::vector<long long> before = idle_ticks();
    ::usleep(500000);
    const std::vector<long long> after = idle_ticks();
    std::vector<std::pair<long long, int>> by_idle;  // (idle ticks, processor)
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (!CPU_ISSET(c, &allowed)) {
        continue;
      }
      const auto k = static_cast<std::size_t>(c);
      const long long idle =
          k < before.size() && k < after.size() && before[k] >= 0 ? after[k] - before[k] : 0;
      by_idle.emplace_back(idle, c);
    }
    // Most idle first; of equally idle ones the lowest number.
    std::stable_sort(by_idle.begin(), by_idle.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t k = 0; k < by_idle.size() && chosen.size() < static_cast<std::size_t>(count); ++k) {
      chosen.push_back(by_idle[k].second);
    }
  } else {
    chosen.push_back(cpu);
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const int c : chosen) {
    CPU_SET(c, &set);
  }
  if (chosen.empty() || sched_setaffinity(0, sizeof set, &set) != 0) {
    return {};
  }
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

// Wall times of drumwav and of the floor program on the same script and
// output path, pair by pair; which of the two goes first alternates, so
// neither always finds the file, the caches or the machine's load as the
// other left them.
struct pair_times {
  std::vector<double> exe;
  std::vector<double> floor;
  bool ok = true;
};

pair_times time_pairs(const std::string& script_path, const std::string& out, std::size_t bytes, int pairs) {
  const std::vector<std::string> exe = {DRUMWAV_EXE, out};
  const std::vector<std::string> floor = {DRUMWAV_FLOOR_EXE, out, std::to_string(bytes)};
  pair_times t;
  for (int r = 0; r < pairs && t.ok; ++r) {
    for (int k = 0; k < 2; ++k) {
      const bool run_exe = (k == 0) == (r % 2 == 0);
      const process_run p = run_program(run_exe ? exe : floor, script_path);
      t.ok = t.ok && p.ok;
      (run_exe ? t.exe : t.floor).push_back(p.seconds);
    }
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf(
        "Usage: %s WORKLOAD_DIR [--runs N] [--pairs N] [--cpu N] [--cpus N] [--only NAME] "
        "[--huge-reference]\n",
        argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  int runs = 7;
  int pairs = 101;
  int cpu = -2;
  int cpus = 1;
  const char* only = nullptr;
  bool huge_reference = false;
  for (int a = 2; a < argc; ++a) {
    if (std::strcmp(argv[a], "--runs") == 0 && a + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++a]));
    } else if (std::strcmp(argv[a], "--pairs") == 0 && a + 1 < argc) {
      pairs = std::max(1, std::atoi(argv[++a]));
    } else if (std::strcmp(argv[a], "--cpu") == 0 && a + 1 < argc) {
      cpu = std::max(-1, std::atoi(argv[++a]));
    } else if (std::strcmp(argv[a], "--cpus") == 0 && a + 1 < argc) {
      cpus = std::max(1, std::atoi(argv[++a]));
    } else if (std::strcmp(argv[a], "--only") == 0 && a + 1 < argc) {
      only = argv[++a];
    } else if (std::strcmp(argv[a], "--huge-reference") == 0) {
      huge_reference = true;
    } else {
      std::printf("unknown argument %s\n", argv[a]);
      return 2;
    }
  }
  const std::string out_wav = dir + "/bench-out.wav";
  const std::string time_report = dir + "/bench-time.txt";
  const std::vector<int> pinned = pin(cpu, cpus);
  std::string pinning = pinned.empty()       ? "not pinned"
                        : pinned.size() == 1 ? "pinned to cpu "
                                             : "pinned to cpus ";
  for (std::size_t k = 0; k < pinned.size(); ++k) {
    if (k > 0) {
      pinning += ',';
    }
    pinning += std::to_string(pinned[k]);
  }
  std::printf("median of %d runs; in-process: reference and program renderers on the same script\n", runs);
  std::printf("processes: median of %d runs of drumwav and of the floor program, alternating, %s\n", pairs,
              pinning.c_str());
  std::printf("%-10s %8s %7s %9s %9s %7s %9s %9s %7s %8s %8s %8s %10s %10s\n", "workload", "lines", "MB",
              "ref ms", "prog ms", "ratio", "exe ms", "floor ms", "/floor", "ref/exe", "peak KB", "MB/s",
              "certified", "fallbacks");
  bool all_same = true;
  std::string targets;  // one line a target, printed after the table
  for (const workload& w : workloads) {
    if (only != nullptr && std::strcmp(only, w.name) != 0) {
      continue;
    }
    const std::string path = dir + "/" + w.name + ".txt";
    const std::string script = bench::slurp(path);
    if (::access(path.c_str(), R_OK) != 0) {
      std::printf("%-10s missing %s\n", w.name, path.c_str());
      all_same = false;
      continue;
    }
    const bool with_reference = !w.slow_reference || huge_reference;
    const int ref_runs = w.slow_reference ? 1 : runs;
    std::vector<double> ref_s;
    std::vector<double> prog_s;
    std::vector<std::uint8_t> want;
    bool same = true;
    for (int r = 0; r < runs; ++r) {
      double s = 0;
      if (with_reference && r < ref_runs) {
        const auto bytes = timed_render(script, reference::commands, s);
        ref_s.push_back(s);
        want = bytes;
      }
      const auto got = timed_render(script, script::commands, s);
      prog_s.push_back(s);
      if (with_reference && got != want) {
        same = false;
      }
    }
    // One more render, untimed, for the file's size and the certified
    // evaluation's counts: the samples it produced and those it recomputed
    // the straightforward way.
    double s_unused = 0;
    const std::size_t out_bytes = timed_render(script, script::commands, s_unused).size();
    const synth::fast::counters counts = bench_state().stats;
    const pair_times pt = time_pairs(path, out_wav, out_bytes, pairs);
    if (!pt.ok) {
      std::printf("%-10s drumwav or the floor program failed\n", w.name);
      return 1;
    }
    const long peak_kb = peak_rss_kb(path, out_wav, time_report);
    if (with_reference) {
      std::ifstream f(out_wav, std::ios::binary);
      const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(f)),
                                           std::istreambuf_iterator<char>());
      same = same && file == want;
    }
    all_same = all_same && same;
    const double lines = static_cast<double>(std::count(script.begin(), script.end(), '\n'));
    const double mb = static_cast<double>(script.size()) / 1e6;
    const double ref_ms = with_reference ? 1e3 * bench::median(ref_s) : 0;
    const double prog_ms = 1e3 * bench::median(prog_s);
    const double exe_ms = 1e3 * bench::median(pt.exe);
    const double floor_ms = 1e3 * bench::median(pt.floor);
    char ref_text[32] = "-";
    char ratio_text[32] = "-";
    char whole_text[32] = "-";
    if (with_reference) {
      std::snprintf(ref_text, sizeof ref_text, "%.2f", ref_ms);
      std::snprintf(ratio_text, sizeof ratio_text, "%.2f", ref_ms / prog_ms);
      std::snprintf(whole_text, sizeof whole_text, "%.2f", ref_ms / exe_ms);
    }
    std::printf("%-10s %8.0f %7.3f %9s %9.2f %7s %9.3f %9.3f %7.2f %8s %8ld %8.0f %10llu %10llu%s\n", w.name,
                lines, mb, ref_text, prog_ms, ratio_text, exe_ms, floor_ms, exe_ms / floor_ms, whole_text,
                peak_kb, mb / (prog_ms / 1e3), static_cast<unsigned long long>(counts.samples),
                static_cast<unsigned long long>(counts.fallbacks),
                with_reference ? (same ? "" : "  OUTPUT DIFFERS") : "  (reference not run)");
    char line[160];
    if (w.floor_target > 0) {
      const double r = exe_ms / floor_ms;
      std::snprintf(line, sizeof line, "  %-10s exe / floor %.2f, target at most %.2f: %s\n", w.name, r,
                    w.floor_target, r <= w.floor_target ? "met" : "NOT MET");
      targets += line;
    }
    if (peak_kb >= peak_target_kb) {
      std::snprintf(line, sizeof line, "  %-10s peak %ld KB, target below %ld KB: NOT MET\n", w.name, peak_kb,
                    peak_target_kb);
      targets += line;
    }
  }
  if (!targets.empty()) {
    std::printf("targets (timings are not checked by ctest):\n%s", targets.c_str());
  }
  std::remove(out_wav.c_str());
  std::remove(time_report.c_str());
  if (!all_same) {
    std::printf("The program's output differs from the reference.\n");
    return 1;
  }
  return 0;
}
