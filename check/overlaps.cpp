#include "check/overlaps.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "synth/constants.h"

namespace check {

namespace {

constexpr std::int64_t block = 64;
constexpr std::int64_t blocks = (synth::capacity + block - 1) / block;

}  // namespace

void overlap_index::allocate() {
  if (covered_.empty()) {
    covered_.assign(synth::capacity, 0);
    full_.assign(blocks, false);
    starts_.assign(synth::capacity, 0);
    ends_.assign(synth::capacity, 0);
    lo_ = synth::capacity;
    hi_ = 0;
  }
}

void overlap_index::add(std::int64_t first, std::int64_t last, std::int64_t line, std::int64_t out_end) {
  allocate();
  ++total_;
  ++starts_[static_cast<std::size_t>(first)];
  ++ends_[static_cast<std::size_t>(last)];
  lo_ = std::min(lo_, first);
  hi_ = std::max(hi_, last + 1);

  // Among the first `named` at some position of the output?
  const std::int64_t end = std::min(last + 1, out_end);
  bool early = false;
  for (std::int64_t b = first / block; b * block < end; ++b) {
    if (full_[static_cast<std::size_t>(b)]) {
      continue;
    }
    const std::int64_t from = std::max(first, b * block);
    const std::int64_t to = std::min(end, (b + 1) * block);
    for (std::int64_t p = from; p < to; ++p) {
      std::uint8_t& c = covered_[static_cast<std::size_t>(p)];
      if (c < named) {
        ++c;
        early = true;
      }
    }
    const std::int64_t block_end = std::min<std::int64_t>((b + 1) * block, synth::capacity);
    full_[static_cast<std::size_t>(b)] =
        std::all_of(covered_.begin() + b * block, covered_.begin() + block_end,
                    [](std::uint8_t c) { return c >= named; });
  }
  if (early) {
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
    const auto lo = static_cast<std::size_t>(lo_);
    const auto hi = static_cast<std::size_t>(hi_);
    std::fill(covered_.begin() + lo, covered_.begin() + hi, 0);
    std::fill(full_.begin() + lo / block, full_.begin() + (hi + block - 1) / block, false);
    std::fill(starts_.begin() + lo, starts_.begin() + hi, 0);
    std::fill(ends_.begin() + lo, ends_.begin() + hi, 0);
  }
  lo_ = synth::capacity;
  hi_ = 0;
  total_ = 0;
  early_.clear();
  earliest_.clear();
}

overlap_index::across overlap_index::sounding_across(std::int64_t lo, std::int64_t hi) const {
  across a;
  if (total_ == 0) {
    return a;
  }
  // A voice misses [lo, hi] if its sound starts after hi or ends before lo,
  // never both.
  std::int64_t missing = 0;
  for (std::int64_t p = std::max(hi + 1, lo_); p < hi_; ++p) {
    missing += starts_[static_cast<std::size_t>(p)];
  }
  for (std::int64_t p = lo_; p < std::min(lo, hi_); ++p) {
    missing += ends_[static_cast<std::size_t>(p)];
  }
  for (const voice_span& v : early_) {
    if (a.lines.size() < named && v.first <= hi && v.last >= lo) {
      a.lines.push_back(v.line);
    }
  }
  a.more = total_ - missing - static_cast<std::int64_t>(a.lines.size());
  // The first voice in (first, line) order that still sounds at lo.
  for (const auto& [key, last] : earliest_) {
    if (last >= lo) {
      if (key.first <= hi) {
        a.line = key.second;
      }
      break;
    }
  }
  return a;
}

}  // namespace check
