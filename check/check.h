// drumwav-check: reads a script with the renderer's own reader and line
// grammar, renders it with the renderer's voices into an exact 64-bit mix,
// and explains what will and will not be heard.
//
// This folder owns drumwav-check (its findings, report and grid; its command
// line is cli/'s) and the exact render other front ends use (check_bytes). It
// may include script/ (the reader and the line grammar) and synth/ (the
// voices); never programs/, cli/ or score/, which include it. Only check/exact_mix.cpp
// drives the renderer's state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check/codes.h"
#include "script/commands.h"
#include "script/hits.h"
#include "script/lines.h"

namespace check {

// The script language's names that the checker speaks in.
using script::classify_line;
using script::is_digit;
using script::is_space;
using script::len_name;
using script::line_class;
using script::line_reader;
using script::ms_to_samples;
using script::numbers;
using script::read_numbers;

struct finding {
  enum class severity { warning, error };
  std::int64_t line = 0;  // 1-based, as line_reader counts; 0 for the whole file
  severity level = severity::warning;
  std::string_view code;  // what kind of finding it is: one of check/codes.h, stable across versions
  std::string message;
};

// One voice command as the renderer acted on it: the hit, and what the
// checker needs besides.
struct voice_call {
  script::hit hit;
  float start_ms = 0;  // the start and the duration as read
  float length_ms = 0;
  std::int64_t clears = 0;  // how many "len" lines came before it
  bool heard = false;       // heard (check/heard.h; set in check_report::calls)
};

// Wrapped output samples less than wrap_region_gap samples apart (10 ms)
// form one region.
inline constexpr std::int64_t wrap_region_gap = 441;

// Regions named in a finding of their own, with the lines sounding there; the
// rest are counted in one finding.
inline constexpr std::size_t regions_named = 10;

// A finding about many lines names this many and counts the rest.
inline constexpr std::size_t lines_named = 10;

struct wrap_region {
  std::int64_t first = 0;    // index of its first wrapped sample
  std::int64_t last = 0;     // and of its last one
  std::int64_t samples = 0;  // wrapped samples in it
  std::int64_t peak = 0;     // largest magnitude of the exact mix in it
  // Of the first regions_named regions only (the others are not named):
  std::vector<std::int64_t> lines;  // the first lines_named heard voices sounding across it, in line order
  std::int64_t more_lines = 0;      // how many more heard voices sound across it
  std::int64_t line = 0;            // the line of the one that starts sounding first
};

struct check_report {
  std::vector<finding> findings;  // in line order; whole-file findings last
  // The heard voices as the grid draws them: one call per voice and
  // start time (the loudest), in no set order. A script's every call goes to
  // the observer of check_script instead, so that the report does not grow
  // with the script.
  std::vector<voice_call> calls;
  std::int64_t voice_lines = 0;  // voice commands read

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
  std::int64_t wrapped = 0;                          // output samples outside -32768 .. 32767
  std::int64_t first_wrap = -1;                      // index of the first one
  std::int64_t peak = 0;                             // largest magnitude in mix
  std::vector<wrap_region> regions;                  // every region of wrapped samples, in time order
  synth::per_voice<std::int64_t> heard_per_voice{};  // heard hits (check/heard.h)

  int warnings() const;
  int errors() const;
};

// Sees every voice command as the renderer acts on it, in script order
// (heard is not set: a later "len" may still clear the call).
using call_observer = std::function<void(const voice_call&)>;

// Reads the script to its end (or to the line that stops the renderer) and
// renders it from the start state into the exact mix. Without keep_mix the
// report's mix stays empty (its wrapped count, peak and regions are still
// found): for callers that need no copy of up to 3.5 MB.
check_report check_script(line_reader& in, const call_observer& each_call = {}, bool keep_mix = true);

// The exact render of a script given as bytes, for front ends other than
// drumwav-check: check_script on those bytes.
check_report check_bytes(std::string_view script, bool keep_mix = true);

// How the grid is drawn: one column is 1/steps_per_beat of a beat at bpm
// beats per minute (60000 / (bpm * steps_per_beat) ms), four beats a bar.
struct grid_spec {
  double bpm = 120;
  int steps_per_beat = 4;

  double step_ms() const { return 60000 / (bpm * steps_per_beat); }
};
inline constexpr double min_bpm = 1;
inline constexpr double max_bpm = 1000;
inline constexpr int max_steps_per_beat = 64;

// Sets one of the grid's settings from its text, as drumwav-check's command
// line does: name is "bpm" or "steps-per-beat" (drumwav-check's --bpm and
// --steps-per-beat; "--bpm" is read as "bpm"). Returns "" once it is set,
// else what is wrong with the value in the program's words, the option
// spelled as spelled (name when empty): "--bpm wants a number of beats per
// minute from 1 to 1000". g is left as it was then.
std::string set_grid_option(grid_spec& g, std::string_view name, std::string_view value,
                            std::string_view spelled = {});

// The step grid: rulers of seconds and bars, one row per voice, one
// column per step of the output, a mark where a heard voice starts, louder
// marks for larger amplitudes, and a legend that states the step.
std::string format_grid(const check_report& r, const grid_spec& g = {});

// The summary line's text after "FILE: summary: ", without its newline: the
// output's length, the voices heard, the wrapped samples, the peak and the
// findings counted.
std::string format_summary(const check_report& r);

// The report as drumwav-check prints it: one "FILE:LINE: warning: ..." line
// per finding, the grid if asked for, then a closing summary line.
std::string format_report(const check_report& r, std::string_view file, bool grid, const grid_spec& g = {});

// The same report handed to `out` piece by piece, a line or a few at a time,
// so that a long report need not be held whole. Stops when out returns false
// and returns false then.
using report_sink = std::function<bool(std::string_view)>;
bool write_report(const check_report& r, std::string_view file, bool grid, const grid_spec& g,
                  const report_sink& out);

// The whole report for a script given as bytes, as drumwav-check prints it
// for a file of that name.
std::string check_text(std::string_view file, std::string_view script, bool grid, const grid_spec& g = {});

// 0: nothing to report; 1: warnings only; 2: the renderer would stop with an
// error.
int check_status(const check_report& r);

// Exit statuses of the program beyond check_status.
inline constexpr int status_unreadable = 3;  // the script cannot be opened or read, or the report written
inline constexpr int status_usage = 4;       // bad command line

}  // namespace check
