// The tab reader: the input's lines one after the other, each told apart
// (a staff line, a grid row, a repeat, an accent line, a tempo, metre or
// swing line, a remark), staff lines gathered into systems and each system
// placed once it is complete.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "score/hits.h"
#include "score/import.h"
#include "score/tab_directives.h"
#include "score/tab_grid.h"
#include "score/tab_labels.h"
#include "score/tab_place.h"
#include "score/tab_staff.h"
#include "score/tab_system.h"

namespace score::tab {

class tab_reader {
 public:
  // legends: what the tab's legend lines, wherever they stand, say.
  tab_reader(const options& o, diagnostics& d, hit_list& hits, legend_set legends);

  // One line of the input (without its line end); false stops the reading.
  bool line(std::int64_t number, std::string_view text, bool too_long);

  // The end of input. Returns the end of the pattern, absolute. binary: the
  // input holds a NUL byte.
  std::optional<exact_ms> end(bool binary);

  // The input holds at least one byte.
  void saw_bytes() { empty_ = false; }

 private:
  bool keep(std::int64_t number, std::string_view text, std::vector<kept_line>& lines);
  bool staff_line(std::int64_t number, std::string_view text, const staff& st);
  bool set_repeat(std::int64_t number, std::int64_t r, given_repeat& repeat);
  void directive(std::int64_t number, std::string_view text);
  void tempo_line(std::int64_t number, const given_number& t);
  void meter_text(std::int64_t number, std::string_view text);
  void swing_line(std::int64_t number, const swing_given& s);
  void metre_marks(std::int64_t number, std::vector<metre_mark> marks);
  // Whether --meter overrides the tab's metre m given on line number; says
  // so once.
  bool meter_overridden(std::int64_t number, const meter& m);
  void look_for_embedded(std::int64_t number, std::string_view text);
  bool finish();
  bool finish_tab();

  const options& o_;
  diagnostics& d_;
  label_book labels_;
  hit_placer placer_;
  timing timing_;  // from the next system on
  bool bpm_noted_ = false;
  bool meter_noted_ = false;
  bool swing_noted_ = false;
  bool dots_noted_ = false;
  bool seen_staff_ = false;
  bool seen_grid_ = false;
  bool empty_ = true;
  bool after_staff_ = false;        // the last line was a staff line
  bool blank_since_staff_ = false;  // a blank line since the system's last staff line
  std::string accent_;              // an accent line waiting for its staff line
  given_repeat system_repeat_;      // a repeat line right under the system
  given_repeat next_repeat_;        // a repeat line above the next system
  exact_ms column_ = grid_default_column;
  std::vector<metre_mark> marks_;  // metre marks above the next system
  // A staff line found inside other text (a string or a comment of source
  // code) while no staff line is found: its line and text.
  std::int64_t embedded_line_ = 0;
  std::string embedded_;
  std::vector<kept_line> tab_lines_;
  std::vector<kept_line> grid_lines_;
};

}  // namespace score::tab
