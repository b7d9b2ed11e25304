#include "synth/buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "synth/noise.h"

namespace synth {

std::array<std::int16_t, capacity> os{};
std::int32_t steps = 0;
exact_buffer* exact_target = nullptr;
std::int32_t written_end = 0;

namespace {

// Every page holding a sample below populated_end has been asked for already
// (or touched). Raised by claim alone; reset touches every page.
std::int64_t populated_end = 0;

// Samples claim asks for at least, beyond populated_end: 64 KiB, so that the
// many short voices of a pattern share a request rather than make one each.
// At most this much of the buffer is resident without a voice having reached
// it.
constexpr std::int64_t populate_ahead = 32768;

}  // namespace

void claim(std::int64_t end) {
#ifdef MADV_POPULATE_WRITE
  // Every page from written_end to end is asked for, also those below the
  // voice's first sample: the writer reads the whole region below the new
  // written_end, and a later voice may add there, so each such page would
  // otherwise fault on the read, or twice (the zero page, then a copy) on a
  // read and a write. Populating a page already present costs nothing and
  // changes no byte.
  if (end > populated_end) {
    const std::int64_t to = std::min<std::int64_t>(capacity, std::max(end, populated_end + populate_ahead));
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t lo = reinterpret_cast<std::uintptr_t>(os.data() + populated_end) & ~(page - 1);
    const std::uintptr_t hi = (reinterpret_cast<std::uintptr_t>(os.data() + to) + page - 1) & ~(page - 1);
    // The address is the buffer's own, only rounded to its pages.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    ::madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_POPULATE_WRITE);
    populated_end = to;
  }
#endif
  written_end = static_cast<std::int32_t>(end);
}

void clear_os() {
  const std::int32_t n = std::clamp(steps, 0, capacity);
  std::fill_n(os.begin(), std::min(n, written_end), std::int16_t{0});
  if (n >= written_end) {
    written_end = 0;
  }
}

void reset() {
  os.fill(0);
  populated_end = capacity;
  written_end = 0;
  steps = 0;
  noise_state = 0;
}

}  // namespace synth
