// The render object behind the C API's opaque pointer, and the one render
// call every entry point (single, voices, batch) goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "api/result.h"
#include "drumwav/drumwav.h"
#include "script/commands.h"
#include "script/lines.h"
#include "synth/state.h"

// All zero bytes are its start state: the render state's (synth/state.h) and
// raw room for the line reader, which each render constructs there afresh.
// The reader (about 80 KB) lives here rather than on the stack, so a render
// asks nothing of the caller's thread but a small frame.
struct drumwav_render {
  synth::render_state state;
  alignas(script::line_reader) unsigned char reader[sizeof(script::line_reader)];
};

namespace drumwav_api {

drumwav_render* create_render();
void free_render(drumwav_render* r);

// Renders script into r from the start state with the command table t, or
// with drumwav's own (through its own reading loop) when t is null;
// DRUMWAV_OK or DRUMWAV_DATA_MISSING (r then holds no samples).
int render(drumwav_render& r, std::string_view script, const script::command_table* t,
           drumwav_error* err) noexcept;

// The samples of r's last render.
std::span<const std::int16_t> samples(const drumwav_render& r);

// drumwav's command table with the voices whose bit (1 << drumwav_voice) is
// clear in mask rendering with amplitude 0.
script::command_table voice_table_of(unsigned mask);

}  // namespace drumwav_api
