#include "check/overlaps.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <new>

#include "synth/constants.h"

namespace check {

namespace {

constexpr std::int64_t block = 64;
constexpr std::int64_t blocks = (synth::capacity + block - 1) / block;

// n values of type T, all 0, taken zeroed from the system so that pages no
// voice reaches are never touched.
template <class T>
T* zeroed(std::size_t n) {
  T* data = static_cast<T*>(std::calloc(n, sizeof(T)));
  if (data == nullptr) {
    throw std::bad_alloc();
  }
  return data;
}

}  // namespace

overlap_index::overlap_index()
    : covered_(zeroed<std::uint8_t>(synth::capacity)),
      full_(zeroed<std::uint8_t>(blocks)),
      starts_(zeroed<std::int64_t>(synth::capacity)),
      ends_(zeroed<std::int64_t>(synth::capacity)),
      lo_(synth::capacity) {}

overlap_index::~overlap_index() {
  std::free(covered_);
  std::free(full_);
  std::free(starts_);
  std::free(ends_);
}

void overlap_index::add(std::int64_t first, std::int64_t last, std::int64_t line, std::int64_t out_end) {
  ++total_;
  ++starts_[static_cast<std::size_t>(first)];
  ++ends_[static_cast<std::size_t>(last)];
  lo_ = std::min(lo_, first);
  hi_ = std::max(hi_, last + 1);

  // Among the first `named` at some position of the output?
  const std::int64_t end = std::min(last + 1, out_end);
  std::uint8_t early = 0;
  for (std::int64_t b = first / block; b * block < end; ++b) {
    if (full_[static_cast<std::size_t>(b)] != 0) {
      continue;
    }
    const std::int64_t from = std::max(first, b * block);
    const std::int64_t to = std::min(end, (b + 1) * block);
    for (std::int64_t p = from; p < to; ++p) {
      const auto below = static_cast<std::uint8_t>(covered_[p] < named ? 1 : 0);
      covered_[p] = static_cast<std::uint8_t>(covered_[p] + below);
      early |= below;
    }
    const std::int64_t block_end = std::min<std::int64_t>((b + 1) * block, synth::capacity);
    full_[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(
        std::all_of(covered_ + b * block, covered_ + block_end, [](std::uint8_t c) { return c >= named; }));
  }
  if (early != 0) {
    early_.push_back({first, last, line});
  }

  // A voice whose sound starts no later and that comes before it ends no
  // earlier: it is never the first across any stretch.
  auto after = earliest_.upper_bound({first, std::numeric_limits<std::int64_t>::max()});
  if (after != earliest_.begin() && std::prev(after)->second >= last) {
    return;
  }
  auto it = std::next(earliest_.emplace_hint(after, std::pair(first, line), last));
  while (it != earliest_.end() && it->second <= last) {
    it = earliest_.erase(it);
  }
}

void overlap_index::clear() {
  if (hi_ > lo_) {
    std::fill(covered_ + lo_, covered_ + hi_, 0);
    std::fill(full_ + lo_ / block, full_ + (hi_ + block - 1) / block, 0);
    std::fill(starts_ + lo_, starts_ + hi_, 0);
    std::fill(ends_ + lo_, ends_ + hi_, 0);
  }
  lo_ = synth::capacity;
  hi_ = 0;
  total_ = 0;
  early_.clear();
  earliest_.clear();
}

std::vector<overlap_index::across> overlap_index::sounding_across(
    const std::vector<std::pair<std::int64_t, std::int64_t>>& stretches) const {
  std::vector<across> out(stretches.size());
  if (total_ == 0) {
    return out;
  }
  // A voice misses [lo, hi] if its sound ends before lo or starts after hi,
  // never both: counted in one sweep over the stretches, which come in time
  // order.
  std::int64_t p = lo_;
  std::int64_t ended = 0;    // voices whose sound ends before p
  std::int64_t started = 0;  // voices whose sound starts before p
  for (std::size_t k = 0; k < stretches.size(); ++k) {
    const auto [lo, hi] = stretches[k];
    for (; p < std::min(lo, hi_); ++p) {
      ended += ends_[p];
      started += starts_[p];
    }
    const std::int64_t ended_before_lo = ended;
    for (; p < std::min(hi + 1, hi_); ++p) {
      ended += ends_[p];
      started += starts_[p];
    }
    const std::int64_t starting_after_hi = total_ - started;
    across& a = out[k];
    for (const voice_span& v : early_) {
      if (a.lines.size() < named && v.first <= hi && v.last >= lo) {
        a.lines.push_back(v.line);
      }
    }
    a.more = total_ - ended_before_lo - starting_after_hi - static_cast<std::int64_t>(a.lines.size());
    // The first voice in (first, line) order that still sounds at lo.
    for (const auto& [key, last] : earliest_) {
      if (last >= lo) {
        if (key.first <= hi) {
          a.line = key.second;
        }
        break;
      }
    }
  }
  return out;
}

}  // namespace check
