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

void claim(std::int64_t first, std::int64_t end) {
#ifdef MADV_POPULATE_WRITE
  // Pages wholly at or beyond written_end have not been touched since the
  // start state; the page holding os[written_end] may have been. Populating
  // a page already present costs nothing and changes no byte.
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto mark = reinterpret_cast<std::uintptr_t>(os.data() + written_end);
  const auto from = reinterpret_cast<std::uintptr_t>(os.data() + std::max<std::int64_t>(first, written_end));
  std::uintptr_t lo = from & ~(page - 1);
  if (lo < mark) {
    lo += page;
  }
  const std::uintptr_t hi = (reinterpret_cast<std::uintptr_t>(os.data() + end) + page - 1) & ~(page - 1);
  if (hi > lo) {
    ::madvise(reinterpret_cast<void*>(lo), hi - lo,
              MADV_POPULATE_WRITE);  // NOLINT(performance-no-int-to-ptr)
  }
#else
  (void)first;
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
  written_end = 0;
  steps = 0;
  noise_state = 0;
}

}  // namespace synth
