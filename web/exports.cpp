// What the WebAssembly module exports beside the C API's own calls (which it
// exports as they are, see web/CMakeLists.txt): the values of the header's
// constants and the layout of the structures the calls fill, so that
// JavaScript (web/drumwav.js) writes none of them again, and the programs'
// exit statuses, which the header maps inline. Nothing here holds state:
// every result belongs to the caller, which frees it.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <iterator>

#include "drumwav/drumwav.h"

namespace {

struct constant {
  const char* name;
  long value;
};

// The statuses, the programs, the levels and the file's layout by their
// names in the header (without "DRUMWAV_"), then the structures' sizes and
// their fields' offsets in bytes.
constexpr constant constants[] = {
    {"OK", DRUMWAV_OK},
    {"DATA_MISSING", DRUMWAV_DATA_MISSING},
    {"BUFFER_TOO_SMALL", DRUMWAV_BUFFER_TOO_SMALL},
    {"INVALID_ARGUMENT", DRUMWAV_INVALID_ARGUMENT},
    {"NO_MEMORY", DRUMWAV_NO_MEMORY},
    {"IMPORT_FAILED", DRUMWAV_IMPORT_FAILED},
    {"INTERNAL_ERROR", DRUMWAV_INTERNAL_ERROR},
    {"EXPORT_FAILED", DRUMWAV_EXPORT_FAILED},
    {"WARNINGS", DRUMWAV_WARNINGS},
    {"UNREADABLE", DRUMWAV_UNREADABLE},
    {"UNWRITABLE", DRUMWAV_UNWRITABLE},
    {"RENDERER", DRUMWAV_RENDERER},
    {"CHECKER", DRUMWAV_CHECKER},
    {"IMPORTER", DRUMWAV_IMPORTER},
    {"EXPORTER", DRUMWAV_EXPORTER},
    {"GROOVER", DRUMWAV_GROOVER},
    {"WARNING", DRUMWAV_WARNING},
    {"ERROR", DRUMWAV_ERROR},
    {"SAMPLE_RATE", DRUMWAV_SAMPLE_RATE},
    {"WAV_HEADER_SIZE", DRUMWAV_WAV_HEADER_SIZE},
    {"error_size", sizeof(drumwav_error)},
    {"error_status", offsetof(drumwav_error, status)},
    {"error_line", offsetof(drumwav_error, line)},
    {"error_message", offsetof(drumwav_error, message)},
    {"error_message_size", sizeof(drumwav_error::message)},
    {"finding_size", sizeof(drumwav_finding)},
    {"finding_line", offsetof(drumwav_finding, line)},
    {"finding_level", offsetof(drumwav_finding, level)},
    {"finding_code", offsetof(drumwav_finding, code)},
    {"finding_message", offsetof(drumwav_finding, message)},
    {"hit_size", sizeof(drumwav_hit)},
    {"hit_voice", offsetof(drumwav_hit, voice)},
    {"hit_start", offsetof(drumwav_hit, start)},
    {"hit_length", offsetof(drumwav_hit, length)},
    {"hit_amplitude", offsetof(drumwav_hit, amplitude)},
    {"hit_line", offsetof(drumwav_hit, line)},
    {"run_size", sizeof(drumwav_run)},
    {"run_first", offsetof(drumwav_run, first)},
    {"run_end", offsetof(drumwav_run, end)},
};

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE std::size_t dw_constant_count() { return std::size(constants); }

// Constant i's name, or NULL past the last.
EMSCRIPTEN_KEEPALIVE const char* dw_constant_name(std::size_t i) {
  return i < std::size(constants) ? constants[i].name : nullptr;
}

EMSCRIPTEN_KEEPALIVE long dw_constant_value(std::size_t i) {
  return i < std::size(constants) ? constants[i].value : 0;
}

// The exit status a program (a drumwav_program) ends with for a status.
EMSCRIPTEN_KEEPALIVE int dw_exit_status(int program, int status) {
  return drumwav_exit_status(program, status);
}

// 1 when this build can convert tab and MIDI files into scripts, export
// scripts and make grooves (drumwav_import, drumwav_export_* and
// drumwav_groove* are in the module).
EMSCRIPTEN_KEEPALIVE int dw_has_import() {
#if defined(DRUMWAV_WEB_IMPORT)
  return 1;
#else
  return 0;
#endif
}
}
