// drumwav-import: drum tabs and Standard MIDI Files in, drumwav scripts out.
// The entry points a front end calls: bytes (or a file) to a script and its
// diagnostics, and the whole command-line program.
//
// score/ owns the conversion: the readers of tabs (and of drumwav-check's
// grid) and of MIDI files, the exact placement of hits on samples, the
// script writer, the gain fit, and drumwav-import's command line. It may
// include script/ (command names, numbers as drumwav reads them), synth/
// (the voices, the sample rate) and check/ (only the grid's format and the
// exact render); never a program's code (programs/). Only front ends use
// it: drumwav-import's main, the web page's exports, the tests and the fuzz
// targets.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "score/hits.h"

namespace score {

// What the converter is told. Every field has the program's default.
struct options {
  enum class format { detect, tab, midi };
  format from = format::detect;

  // Tab tempo in thousandths of a beat per minute; unset: a "Tempo: N" or
  // "bpm = N" line of the tab, else 120.
  std::optional<std::int64_t> bpm_milli;
  int meter_beats = 4;  // tab bar length: meter_beats notes of 1/meter_unit
  int meter_unit = 4;
  // Whether the meter was given (--meter): a tab's "Time: 3/4" line then
  // does not change it.
  bool meter_fixed = false;

  // Tab swing, --swing: the first of each pair of swing_unit notes (16:
  // sixteenths, 8: eighths) takes swing_milli / 100000 of the pair; unset:
  // a "Swing: 60%" line of the tab, else straight. 50000 to 75000.
  std::optional<std::int64_t> swing_milli;
  int swing_unit = 16;

  // --map: tab labels (stored lower case) and MIDI note numbers to voices.
  std::vector<std::pair<std::string, voice>> label_map;
  std::array<std::optional<voice>, 128> note_map{};
  int channel = 10;  // MIDI channel 1 to 16; 0 for all

  // Each voice's duration in thousandths of a millisecond, by voice.
  std::array<std::int64_t, voice_count> length_milli = {300'000, 200'000, 60'000, 400'000};

  double gain = 1;                        // every amplitude is multiplied by it
  bool gain_fit = false;                  // on wrapping, lower the gain until nothing wraps
  std::int64_t start_milli = 0;           // start of the 10-second window, ms/1000
  std::optional<std::int64_t> len_milli;  // overrides the script's len, ms/1000
};

// The range of swing, in thousandths of a percent.
inline constexpr std::int64_t min_swing_milli = 50'000;  // straight
inline constexpr std::int64_t max_swing_milli = 75'000;

// Exit statuses of drumwav-import.
inline constexpr int status_ok = 0;          // converted (warnings allowed)
inline constexpr int status_invalid = 2;     // the input cannot be converted
inline constexpr int status_unreadable = 3;  // it cannot be opened or read, or the output written
inline constexpr int status_usage = 4;       // bad command line

struct import_result {
  int status = status_ok;
  std::string script;       // empty unless status is status_ok
  std::string diagnostics;  // the standard-error text, one line per message
};

// Converts an input held in memory. file_name names it in the diagnostics.
import_result import_bytes(std::span<const std::uint8_t> bytes, const options& o, std::string_view file_name);

// What the bytes are, told by their content as import_bytes tells them
// apart: "MIDI file" or "drum tab" when they convert with the default
// options, nothing otherwise (a script, or text that holds no staff line).
// drumwav-check names the format of a file it is given by mistake.
std::optional<std::string> format_of(std::span<const std::uint8_t> bytes);

// Input from a pipe or a device is copied to a temporary file, up to this
// many bytes; a longer one is refused (a regular file is read in place,
// whatever its size).
inline constexpr std::uint64_t max_stream_bytes = std::uint64_t{64} << 20;

// Converts the input read from a descriptor, in bounded memory: a regular
// file is read in place, anything else (a pipe) is first copied to a
// temporary file.
import_result import_fd(int fd, const options& o, std::string_view file_name);

}  // namespace score
