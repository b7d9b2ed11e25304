// Which heard voices sound across a stretch of the output, answered after
// the whole script is read without keeping every voice: the first few in
// line order, how many in all, and the one that starts sounding first.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace check {

// Its per-position counts live in buffers of its own, taken zeroed from the
// system (pages no voice reaches are never touched) and left all 0 by
// clear().
class overlap_index {
 public:
  overlap_index();
  ~overlap_index();
  overlap_index(const overlap_index&) = delete;
  overlap_index& operator=(const overlap_index&) = delete;

  // A heard voice of line `line` whose non-zero values lie from position
  // first to position last (inclusive), in an output of out_end samples.
  // Voices are added in line order.
  void add(std::int64_t first, std::int64_t last, std::int64_t line, std::int64_t out_end);

  // Forgets every voice added.
  void clear();

  struct across {
    std::vector<std::int64_t> lines;  // the first `named` of them, in line order
    std::int64_t more = 0;            // how many more there are
    std::int64_t line = 0;            // the line of the one whose sound starts first
  };
  // For each stretch [lo, hi] of positions of the output, in time order and
  // apart, the voices sounding somewhere in it.
  std::vector<across> sounding_across(
      const std::vector<std::pair<std::int64_t, std::int64_t>>& stretches) const;

  // How many lines sounding_across names.
  static constexpr std::uint8_t named = 10;

 private:
  // A voice among the first `named` to sound at some position of the
  // output: only these can be among the first named of any stretch.
  struct voice_span {
    std::int64_t first;
    std::int64_t last;
    std::int64_t line;
  };
  std::vector<voice_span> early_;
  // covered_[p]: how many voices added sound across position p, counted up
  // to `named`; full_[b]: every position of block b of 64 is covered that
  // often, so that a voice over covered positions costs a step per block.
  std::uint8_t* covered_;
  std::uint8_t* full_;
  // starts_[p] and ends_[p]: how many voices' sound starts and ends at p.
  std::int64_t* starts_;
  std::int64_t* ends_;
  std::int64_t total_ = 0;
  std::int64_t lo_;  // the positions the arrays may hold other than 0: [lo_, hi_)
  std::int64_t hi_ = 0;
  // The voices that start sounding first across some stretch: keyed by
  // (first, line), each kept only while no voice before it in that order
  // sounds as late, so that their last positions rise along the map.
  std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> earliest_;
};

}  // namespace check
