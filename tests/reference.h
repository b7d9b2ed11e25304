// The straightforward renderer: every voice evaluated per sample exactly as
// its formula is written, every noise value drawn one by one, no caching, no
// skipping. It is the oracle the program's renderers are checked against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/commands.h"

namespace reference {

void gen_bd(synth::render_state& r, std::int32_t start, std::int32_t length, double ampl);
void gen_sd(synth::render_state& r, std::int32_t start, std::int32_t length, double ampl);
void gen_hhc(synth::render_state& r, std::int32_t start, std::int32_t length, double ampl);
void gen_hho(synth::render_state& r, std::int32_t start, std::int32_t length, double ampl);

// The command table bound to the renderers above.
extern const script::command_table commands;

// Renders a whole script with the given table into a render state of its own
// (whose block code is the one `isa` chooses) and returns the WAV file's
// bytes, or an empty vector if the script stops with an error.
// When stats is given, the counts of the certified evaluation are added to it.
std::vector<std::uint8_t> render(const std::string& script, const script::command_table& table,
                                 synth::fast::isa_choice isa = synth::fast::isa_choice::processor,
                                 synth::fast::counters* stats = nullptr);

// The same into a given state, first brought back to its start state (its
// tables kept: they are a pure function of a drum's length).
std::vector<std::uint8_t> render(synth::render_state& r, const std::string& script,
                                 const script::command_table& table);

}  // namespace reference
