#include "synth/state.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace synth {

#ifdef MADV_POPULATE_WRITE
namespace {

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
#endif

#if defined(MAP_ANONYMOUS) && !defined(__EMSCRIPTEN__)
void* zeroed_memory(std::size_t bytes) {
  // Anonymous memory is zero pages until touched. One huge page more than
  // asked for leaves room to start at a huge page boundary; what lies before
  // and after that is given back at once.
  const std::size_t want = (bytes + huge_page - 1) & ~(huge_page - 1);
  void* m = ::mmap(nullptr, want + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) {
    return nullptr;
  }
  const auto base = reinterpret_cast<std::uintptr_t>(m);
  const std::uintptr_t start = (base + huge_page - 1) & ~(huge_page - 1);
  if (start > base) {
    ::munmap(m, start - base);
  }
  const std::uintptr_t end = base + want + huge_page;
  if (end > start + want) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr) the mapping's own tail
    ::munmap(reinterpret_cast<void*>(start + want), end - (start + want));
  }
  // NOLINTNEXTLINE(performance-no-int-to-ptr) inside the mapping
  return reinterpret_cast<void*>(start);
}

void free_zeroed(void* p, std::size_t bytes) {
  if (p != nullptr) {
    ::munmap(p, (bytes + huge_page - 1) & ~(huge_page - 1));
  }
}
#else
// calloc takes memory this large from the system as fresh zero pages.
void* zeroed_memory(std::size_t bytes) { return std::calloc(1, bytes); }
void free_zeroed(void* p, std::size_t /*bytes*/) { std::free(p); }
#endif

void state_deleter::operator()(render_state* r) const { free_zeroed(r, sizeof(render_state)); }

state_ptr make_render_state() {
  // render_state is an aggregate of plain values whose start state is all
  // zero bytes, so zeroed memory holds one.
  static_assert(std::is_trivially_default_constructible_v<render_state> &&
                std::is_trivially_destructible_v<render_state>);
  auto* r = static_cast<render_state*>(zeroed_memory(sizeof(render_state)));
  if (r != nullptr) {
    advise_pages(*r);
  }
  return state_ptr(r);
}

void advise_pages(render_state& r) {
#ifdef MADV_HUGEPAGE
  // Only the huge pages wholly inside the state: the advice must not reach
  // memory that is not the state's own.
  const auto lo = (reinterpret_cast<std::uintptr_t>(&r) + huge_page - 1) & ~(huge_page - 1);
  const auto hi = (reinterpret_cast<std::uintptr_t>(&r) + sizeof(render_state)) & ~(huge_page - 1);
  if (hi > lo) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr) inside the state
    ::madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
  }
#endif
}

void claim(render_state& r, std::int64_t first, std::int64_t end) {
#ifdef MADV_POPULATE_WRITE
  const std::int64_t from = first - r.written_end <= populate_gap ? r.written_end : first;
  const std::int64_t lo_sample = std::max(from, r.populated_end);
  const std::int64_t to = std::min<std::int64_t>(capacity, std::max(end, lo_sample + populate_ahead));
  if (end > r.populated_end) {
    // Populating a page already present costs nothing and changes no byte.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t lo = reinterpret_cast<std::uintptr_t>(r.os.data() + lo_sample) & ~(page - 1);
    const std::uintptr_t hi = (reinterpret_cast<std::uintptr_t>(r.os.data() + to) + page - 1) & ~(page - 1);
    // The address is the buffer's own, only rounded to its pages.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    ::madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_POPULATE_WRITE);
    // After the state's first request: if the last page of the buffer is in
    // memory now, untouched by any voice, the kernel has given the buffer a
    // huge page, and every later request (a system call of about a
    // microsecond each) would find its pages there already.
    const bool first_request = r.populated_end == 0;
    r.populated_end = to;
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(r.os.data() + capacity - 1) & ~(page - 1);
    unsigned char resident = 0;
    // NOLINTNEXTLINE(performance-no-int-to-ptr) the buffer's own last page
    if (first_request && ::mincore(reinterpret_cast<void*>(last), 1, &resident) == 0 &&
        (resident & 1U) != 0) {
      r.populated_end = capacity;
    }
  }
#else
  (void)first;
#endif
  r.written_end = static_cast<std::int32_t>(end);
}

void clear_os(render_state& r) {
  const std::int32_t n = std::clamp(r.steps, 0, capacity);
  std::fill_n(r.os.begin(), std::min(n, r.written_end), std::int16_t{0});
  if (n >= r.written_end) {
    r.written_end = 0;
  }
}

void reset(render_state& r) {
  // Beyond written_end os is zero already: a short script's reset touches
  // only the pages its voices did.
  std::fill_n(r.os.begin(), r.written_end, std::int16_t{0});
  r.written_end = 0;
  r.steps = 0;
  r.noise = 0;
  // What the last render worked out goes too (the answer about the
  // platform's pow, the counts, the envelopes, the bass drum's tables), byte
  // by byte, padding included, as a new state has it. The tables' arena and
  // the last values are left as they are: with the directory and the count
  // of values emptied none of them is read before a render has filled it
  // again, and zeroing them would write the 1.5 MB of a typical groove's
  // tables a second time.
  r.pow_whole = 0;
  std::memset(&r.stats, 0, sizeof r.stats);
  std::memset(&r.envelopes, 0, sizeof r.envelopes);
  std::memset(r.tables.directory.data(), 0, sizeof r.tables.directory);
  r.tables.entries = 0;
  r.tables.arena_used = 0;
  r.tables.values_length = 0;
  r.tables.values_a = 0;
  r.tables.values_filled = 0;
}

}  // namespace synth
