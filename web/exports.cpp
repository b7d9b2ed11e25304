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

// DRUMWAV_WEB_IMPORT: the build found drumwav-import's readers and built them.
#if defined(DRUMWAV_WEB_IMPORT)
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
