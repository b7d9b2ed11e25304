// The straightforward renderer: every voice evaluated per sample exactly as
// its formula is written, every noise value drawn one by one, no caching, no
// skipping. It is the oracle the program's renderers are checked against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/commands.h"

namespace reference {

void gen_bd(std::int32_t start, std::int32_t length, double ampl);
void gen_sd(std::int32_t start, std::int32_t length, double ampl);
void gen_hhc(std::int32_t start, std::int32_t length, double ampl);
void gen_hho(std::int32_t start, std::int32_t length, double ampl);

// The command table bound to the renderers above.
extern const script::voice_table voices;

// How the program's renderers mix a script: held back and written a window at
// a time, as drumwav does, or each voice into the buffer as its line is read.
// The test oracles above always mix at once.
enum class mixing { held, at_once };

// Renders a whole script from the start state with the given table and returns
// the WAV file's bytes, or an empty vector if the script stops with an error.
std::vector<std::uint8_t> render(const std::string& script, const script::voice_table& table,
                                 mixing how = mixing::held);

}  // namespace reference
