// The functions the WebAssembly module exports to JavaScript (web/drumwav.js
// wraps them). Each call keeps its results in this module until the next
// call of the same kind; the accessors hand out pointers into module memory.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "check/check.h"
#include "web/entry.h"

// DRUMWAV_WEB_IMPORT: the build found score/ (drumwav-import's readers and
// drumwav-export's writers) and built it.
#if defined(DRUMWAV_WEB_IMPORT)
#include "score/export.h"
#include "score/import.h"
#include "synth/state.h"
#endif

namespace {

// The results of the last call: a text (a message, a report or a script) and
// bytes (a WAV file) or 32-bit integers (sample runs).
std::string text;
std::vector<std::uint8_t> bytes;
std::vector<std::int32_t> runs;

std::span<const std::uint8_t> input(const std::uint8_t* data, std::size_t size) {
  return size == 0 ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(data, size);
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int dw_render(const std::uint8_t* data, std::size_t size) {
  web::render_result r = web::render(input(data, size));
  text = std::move(r.message);
  bytes = std::move(r.wav);
  runs.clear();
  return r.status;
}

// bpm and steps_per_beat: the grid's tempo and columns per beat (the API
// keeps them within drumwav-check's limits).
EMSCRIPTEN_KEEPALIVE int dw_check(const std::uint8_t* data, std::size_t size, double bpm,
                                  int steps_per_beat) {
  web::check_result r = web::check(input(data, size), "script", check::grid_spec{bpm, steps_per_beat});
  text = std::move(r.report);
  bytes.clear();
  runs = std::move(r.wrapped_runs);
  return r.status;
}

// 1 when this build can convert tab and MIDI files into scripts.
EMSCRIPTEN_KEEPALIVE int dw_has_import() {
#if defined(DRUMWAV_WEB_IMPORT)
  return 1;
#else
  return 0;
#endif
}

EMSCRIPTEN_KEEPALIVE const char* dw_text() { return text.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t dw_text_size() { return text.size(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* dw_bytes() { return bytes.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t dw_bytes_size() { return bytes.size(); }
EMSCRIPTEN_KEEPALIVE const std::int32_t* dw_runs() { return runs.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t dw_runs_size() { return runs.size(); }
}

// Converts a tab or MIDI file (told apart by its content, as drumwav-import
// does) into a script with drumwav-import's defaults: the text holds the
// script, the bytes the importer's diagnostics, file_name names the file in
// them. Returns the importer's exit status, or -1 when this build has no
// importer.
extern "C" EMSCRIPTEN_KEEPALIVE int dw_import(const std::uint8_t* data, std::size_t size,
                                              const char* file_name) {
  text.clear();
  bytes.clear();
  runs.clear();
#if defined(DRUMWAV_WEB_IMPORT)
  score::import_result r = score::import_bytes(input(data, size), score::options{}, file_name);
  text = std::move(r.script);
  bytes.assign(r.diagnostics.begin(), r.diagnostics.end());
  return r.status;
#else
  (void)data;
  (void)size;
  (void)file_name;
  return -1;
#endif
}

// Exports a script as drumwav-export does: to 0 a MIDI file, 1 onset labels;
// labels_format 0 TSV, 1 CSV; bpm_milli the MIDI file's tempo in thousandths
// of a beat per minute, or 0 for drumwav-export's default (the API keeps it
// within --bpm's limits). The bytes hold the file, the text the diagnostics;
// file_name names the script in them. Returns drumwav-export's exit status,
// or -1 when this build has no exporter.
extern "C" EMSCRIPTEN_KEEPALIVE int dw_export(const std::uint8_t* data, std::size_t size, int to,
                                              int labels_format, double bpm_milli, const char* file_name) {
  text.clear();
  bytes.clear();
  runs.clear();
#if defined(DRUMWAV_WEB_IMPORT)
  score::export_options o;
  o.to = to == 1 ? score::export_options::format::labels : score::export_options::format::midi;
  o.labels = labels_format == 1 ? score::export_options::label_format::csv
                                : score::export_options::label_format::tsv;
  if (bpm_milli > 0) {
    o.bpm_milli = static_cast<std::int64_t>(bpm_milli);
  }
  score::export_result r = score::export_bytes(input(data, size), o, file_name);
  text = std::move(r.diagnostics);
  bytes.assign(r.output.begin(), r.output.end());
  return r.status;
#else
  (void)data;
  (void)size;
  (void)to;
  (void)labels_format;
  (void)bpm_milli;
  (void)file_name;
  return -1;
#endif
}
