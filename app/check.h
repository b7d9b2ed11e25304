// drumwav-check: reads a script with the renderer's own reader, renders it in
// the renderer's buffer with the renderer's voices, and explains what will
// and will not be heard.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/script.h"

namespace app {

struct finding {
  enum class severity { warning, error };
  std::int64_t line = 0;  // 1-based, as line_reader counts; 0 for the whole file
  severity level = severity::warning;
  std::string message;
};

// One voice command as the renderer acted on it.
struct voice_call {
  std::int64_t line = 0;
  int kind = 0;        // index into app::voices
  float start_ms = 0;  // the three numbers as read
  float length_ms = 0;
  float ampl = 0;
  std::int32_t start = 0;   // first sample index
  std::int32_t length = 0;  // number of samples
  std::int64_t clears = 0;  // how many "len" lines came before it
  bool heard = false;       // a non-zero value of it reaches the file
};

struct check_report {
  std::vector<finding> findings;  // in line order; whole-file findings last
  std::vector<voice_call> calls;  // every voice command, in script order

  bool stopped = false;        // a line without a space stops the renderer
  bool read_error = false;     // the input could not be read
  int read_errno = 0;          // errno of the failed read
  std::int64_t lines = 0;      // lines read
  std::int64_t len_lines = 0;  // number of "len" commands
  std::int64_t last_len_line = 0;
  std::int32_t steps = 0;  // samples in the file

  // The mix as the voices' values add up, one exact integer per output sample:
  // a bass or snare drum's value before its low 16 bits are taken, a hi-hat's
  // filtered value. The file holds each of these modulo 65536.
  std::vector<std::int64_t> mix;
  std::int64_t wrapped = 0;             // output samples outside -32768 .. 32767
  std::int64_t first_wrap = -1;         // index of the first one
  std::int64_t peak = 0;                // largest magnitude in mix
  std::array<int, 4> heard_per_kind{};  // by index into app::voices

  int warnings() const;
  int errors() const;
};

// Reads the script to its end (or to the line that stops the renderer) and
// renders it from the start state. Leaves the renderer's state reset.
check_report check_script(line_reader& in);

// The report as drumwav-check prints it: one "FILE:LINE: warning: ..." line
// per finding, the grid if asked for, then a closing summary line.
std::string format_report(const check_report& r, std::string_view file, bool grid);

// The step grid: one row per voice kind, one column per grid_step_ms of the
// output, a mark where a heard voice starts, louder marks for larger
// amplitudes.
inline constexpr double grid_step_ms = 125;  // a sixteenth note at 120 bpm
std::string format_grid(const check_report& r);

// 0: nothing to report; 1: warnings only; 2: the renderer would stop with an
// error.
int check_status(const check_report& r);

// Exit statuses of the program beyond check_status.
inline constexpr int status_unreadable = 3;  // the script cannot be opened or read
inline constexpr int status_usage = 4;       // bad command line

// The whole drumwav-check program. Returns the exit status.
int check_run(int argc, char** argv, std::string_view version);

}  // namespace app
