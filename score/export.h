// drumwav-export: a script's heard hits out as a Standard MIDI File that
// drumwav-import reads back to the same hits, or as onset labels such as a
// drum-transcription data set stores. The hits are the script's heard ones
// (check/heard.h), the one definition drumwav-check counts by. What is left
// out is counted on standard error with the reason. The entry points a front end calls and the pieces the
// tests hold to the importer and to the render.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check/heard.h"
#include "score/hits.h"
#include "score/import.h"
#include "script/hits.h"

namespace score {

// What drumwav-export is told. Every field has the program's default.
struct export_options {
  enum class format { midi, labels };
  format to = format::midi;
  enum class label_format { tsv, csv };
  label_format labels = label_format::tsv;
  // --bpm in thousandths of a beat per minute; unset: 120.
  std::optional<std::int64_t> bpm_milli;
};

// The exit statuses are drumwav-import's (score/import.h): status_ok,
// status_invalid (the script stops drumwav), status_unreadable (it cannot be
// read, or the output written) and status_usage.
struct export_result {
  int status = status_ok;
  std::string output;       // the file's bytes; empty unless status is status_ok
  std::string diagnostics;  // the standard-error text, one line per message
};

// Exports a script held in memory. file_name names it in the diagnostics.
export_result export_bytes(std::span<const std::uint8_t> bytes, const export_options& o,
                           std::string_view file_name);
// The same for a script read from a descriptor, in drumwav's blocks.
export_result export_fd(int fd, const export_options& o, std::string_view file_name);
// The same for a reader the caller holds.
export_result export_lines(script::line_reader& in, const export_options& o, std::string_view file_name);

// --- MIDI -----------------------------------------------------------------

// The General MIDI percussion note written for each voice, by synth::voice:
// the notes drumwav-import reads as these voices (score::gm_voice).
inline constexpr synth::per_voice<std::uint8_t> gm_note = {{{36, 38, 42, 46}}};
// Channel 10, the General MIDI percussion channel, as the status byte's low
// nibble (0-based).
inline constexpr std::uint8_t drum_channel = 9;

// drumwav-import reads a note-on's velocity v as the amplitude
// v / max_velocity (its constant is private to score/midi.cpp, so it is
// named again here). The exporter writes the inverse: round(amplitude *
// max_velocity), within 1 .. max_velocity, since a velocity of 0 is a
// note-off.
inline constexpr int max_velocity = 127;
struct velocity {
  std::uint8_t value = 1;
  bool clamped = false;  // the amplitude lies outside what 1 .. 127 can say
};
velocity velocity_of(float ampl);

// The tempo and the division of the file, and where its ticks fall: the
// importer places tick k at the sample floor(44.1 * k * us / (1000 * tpq)).
struct midi_timing {
  std::uint32_t us_per_quarter = 500'000;  // 120 bpm
  std::uint32_t ticks_per_quarter = 22'050;
  bool exact = true;  // every start of the hits lies on its own sample
};

// The largest division the header's 15 bits can hold.
inline constexpr std::uint32_t max_ticks_per_quarter = 0x7FFF;
// The tempo a set-tempo event's 24 bits can hold, in microseconds per quarter.
inline constexpr std::uint32_t max_us_per_quarter = 0xFFFFFF;

// The sample the importer places tick at (score::sample_floor of its time).
std::int64_t sample_at(std::int64_t tick, const midi_timing& t);
// The first tick the importer places at sample or later.
std::int64_t tick_at_or_after(std::int64_t sample, const midi_timing& t);
// The tick the importer places nearest sample: on it when the timing allows.
std::int64_t tick_of(std::int64_t sample, const midi_timing& t);

// The timing for a tempo of bpm_milli / 1000 beats per minute and the start
// samples the file uses (sorted, each once). The tempo is the nearest whole
// number of microseconds per quarter. The division: samples per quarter
// when that is a whole number of at most 32767 (one tick, one sample); else
// the smallest above it (ticks shorter than a sample: every start exact);
// else, for slow tempi, the largest division that still places every used
// start on its sample; else 32767 and exact is false.
midi_timing choose_timing(std::int64_t bpm_milli, std::span<const std::int32_t> starts);

// The file: format 0, one track, the tempo, then a note-on and a note-off on
// channel 10 for each hit (none may start before sample 0) (the hits in their order, note-offs first at a
// tick), and the end of the track at the later of the last note-off and
// the script's length. A note lasts the hit's length, cut at the 10-second
// buffer's end (no voice sounds beyond it) and at least one tick.
std::vector<std::uint8_t> midi_file(std::span<const script::hit> hits, std::int32_t steps,
                                    const midi_timing& t);

// --- Labels ---------------------------------------------------------------

// The instrument class of each voice in the labels, by synth::voice: kick
// drum, snare drum, (closed) hi-hat, open hi-hat.
inline constexpr synth::per_voice<std::string_view> label_class = {{{"KD", "SD", "HH", "OHH"}}};

// An onset sample in seconds with six decimals, rounded to the nearest
// microsecond (one sample is about 22.7 us, so the text names its sample);
// a heard hit that starts before the file has a negative onset.
std::string onset_seconds(std::int64_t sample);

// The labels of hits already in time order: "SECONDS<TAB>CLASS" lines, or a
// CSV header and onset_sample,onset_seconds,voice,amplitude,length_samples.
std::string labels_text(std::span<const script::hit> hits, export_options::label_format f);

// The hits in the order the exports list them: by first sample, then voice
// (the importer's order), then script order.
void order_for_export(std::vector<script::hit>& hits);

}  // namespace score
