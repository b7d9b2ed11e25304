// The hits of a tab placed in time: each system's passes one after the
// other, each bar's steps spread evenly over it and swung, each mark its
// hits (a flam two, a drag three); and the rows of drumwav-check's grid,
// one column after the other.
#pragma once

#include <cstdint>
#include <vector>

#include "score/hits.h"
#include "score/import.h"
#include "score/tab_directives.h"
#include "score/tab_system.h"

namespace score::tab {

// How the staff lines in force are played.
struct timing {
  std::int64_t bpm_milli = 120'000;  // thousandths of a beat per minute
  meter bar;
  std::int64_t swing_milli = min_swing_milli;  // thousandths of a percent
  int swing_unit = 16;                         // swing pairs of sixteenths (16) or eighths (8)
};

// The length of a bar of metre m at t's tempo, exactly, in ms.
exact_ms bar_length(const timing& t, const meter& m);

// A time from its bar's start, swung: of each pair of swing notes (two
// sixteenths, or two eighths), the first takes swing_milli / 100000 of the
// pair and the second the rest; times between are moved in proportion, so
// straight steps of any grid keep their order.
exact_ms swung(const timing& t, exact_ms u);

// Places the systems and grids of one tab in the order they come, each
// from where the one before ends.
class hit_placer {
 public:
  // labels: the marks the tab's legend explains.
  hit_placer(const options& o, diagnostics& d, hit_list& hits, const label_book& labels)
      : o_(o), d_(d), hits_(hits), labels_(labels) {}

  // A system, played from origin(): its passes placed, origin() moved past
  // them. False on an error (reported) or a full window.
  bool place_system(const tab_system& sys, const timing& t);

  // The rows of a grid, one column lasting column ms, from origin();
  // origin() moved past its longest row.
  void place_grid(const std::vector<kept_line>& rows, exact_ms column);

  // The start of the next system, absolute.
  exact_ms origin() const { return origin_; }

 private:
  // The bars of a pass: where each starts from the pass's start, how long
  // each lasts, in ms.
  struct pass_bars {
    std::vector<exact_ms> start;
    std::vector<exact_ms> length;
    exact_ms total{0, 1};
  };
  bool add(exact_ms t, voice v, double ampl);
  char meaning(char c, const voiced_line& l) const;
  std::int64_t hits_in(std::string_view bar, const voiced_line& l, bool grouped) const;
  bool tab_mark(exact_ms t, char c, const voiced_line& l, bool ghost, bool accent, bool& warned);
  void lead_in(const tab_system& sys, const pass_bars& bars, const timing& t);
  bool place_pass(const tab_system& sys, const pass_bars& bars, const timing& t);

  const options& o_;
  diagnostics& d_;
  hit_list& hits_;
  const label_book& labels_;
  exact_ms origin_{0, 1};
  bool placed_ = false;  // a system has been placed: no lead-in any more
};

}  // namespace score::tab
