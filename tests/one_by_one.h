// A second oracle for voices that reach far outside the buffer: it draws every
// noise value one by one, as the straightforward renderer does, but evaluates
// the formulas only for the samples that land in the buffer (and, for the
// hi-hats, the one sample before them whose reduced value seeds the filter).
// A sample's value depends only on its own offset, its own draw and, for the
// hi-hats, the previous sample's reduced value, so leaving out the others
// changes nothing; the draws are never skipped. It makes lines of 2^31
// samples checkable in seconds, where the straightforward renderer would
// spend minutes computing samples nobody hears.
#pragma once

#include <cstdint>

#include "script/commands.h"

namespace one_by_one {

void gen_bd(synth::render_state& r, std::int32_t start, std::int32_t length, double ampl);
void gen_sd(synth::render_state& r, std::int32_t start, std::int32_t length, double ampl);
void gen_hhc(synth::render_state& r, std::int32_t start, std::int32_t length, double ampl);
void gen_hho(synth::render_state& r, std::int32_t start, std::int32_t length, double ampl);

extern const script::command_table commands;

// The same voices' full values added into an exact target, drawing from
// noise: the independent sum drumwav-check's exact mix is held to.
void add_exact(synth::voice v, std::uint64_t& noise, synth::exact_buffer& out, std::int32_t start,
               std::int32_t length, double ampl);

}  // namespace one_by_one
