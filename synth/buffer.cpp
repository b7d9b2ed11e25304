#include "synth/buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "synth/hold.h"
#include "synth/noise.h"

namespace synth {

std::array<std::int16_t, capacity> os{};
std::int32_t steps = 0;
exact_buffer* exact_target = nullptr;
std::int32_t written_end = 0;
DRUMWAV_PER_THREAD constinit mix_window current_window;

namespace {

// claim asks only for pages from populated_end on: those below it it has
// asked for already, or left to the zero page as part of a long gap.
std::int64_t populated_end = 0;

// Samples claim asks for at least, beyond what a voice reaches: 64 KiB, so
// that the many short voices of a pattern share a request rather than make
// one each. At most this much of the buffer is resident without a voice
// having reached it.
constexpr std::int64_t populate_ahead = 32768;

// A voice starting at most this many samples (64 KiB, 0.74 s) beyond the
// written region has the pages in between asked for too: in a pattern a
// later voice usually adds there, and an add into an untouched page faults
// twice (the zero page for the read, then a copy for the write). A longer gap
// is likely to stay silent: its pages are left to the writer's reads, which
// map the zero page, and that costs less than allocating them.
constexpr std::int64_t populate_gap = 32768;

}  // namespace

void claim(std::int64_t first, std::int64_t end) {
#ifdef MADV_POPULATE_WRITE
  const std::int64_t from = first - written_end <= populate_gap ? written_end : first;
  const std::int64_t lo_sample = std::max(from, populated_end);
  const std::int64_t to = std::min<std::int64_t>(capacity, std::max(end, lo_sample + populate_ahead));
  if (end > populated_end) {
    // Populating a page already present costs nothing and changes no byte.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t lo = reinterpret_cast<std::uintptr_t>(os.data() + lo_sample) & ~(page - 1);
    const std::uintptr_t hi = (reinterpret_cast<std::uintptr_t>(os.data() + to) + page - 1) & ~(page - 1);
    // The address is the buffer's own, only rounded to its pages.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    ::madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_POPULATE_WRITE);
    populated_end = to;
  }
#else
  (void)first;
#endif
  written_end = static_cast<std::int32_t>(end);
}

void clear_os() {
  const std::int32_t n = std::clamp(steps, 0, capacity);
  // What the held voices add below n is zeroed here: only the rest is mixed.
  settle(n, capacity);
  std::fill_n(os.begin(), std::min(n, written_end), std::int16_t{0});
  if (n >= written_end) {
    written_end = 0;
  }
}

void reset() {
  drop_held();
  // Beyond written_end os is zero already: a short script's reset touches
  // only the pages its voices did.
  std::fill_n(os.begin(), written_end, std::int16_t{0});
  written_end = 0;
  steps = 0;
  noise_state = 0;
}

}  // namespace synth
