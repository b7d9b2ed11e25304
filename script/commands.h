// The script language: the command table that binds each voice's command
// name to its renderer, "len", and the interpreter that acts on every line of
// a script as it is read, into a render state the caller passes (synth/).
// With script/lines.h (lines and their numbers) this is the folder's chief
// header. script/ includes synth/ and the standard library only.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "script/lines.h"
#include "synth/voices.h"

namespace script {

// A row of the command table: a voice's command name, its voice, its
// renderer, and whether it draws from the shared noise source (so that the
// voices after it depend on it). "len" is built in.
struct command {
  std::string_view name;
  synth::voice voice;
  synth::renderer render;
  bool draws_noise;
};

// The command table, one row per voice, indexed by the voice (bd, sd, hhc,
// hho). drumwav's table binds the names to synth/'s renderers; the test
// oracles bind the same names to renderers of their own. A line's name
// matches a row's as a whole string, so at most one row matches and the
// order of trying changes nothing.
using command_table = synth::per_voice<command>;

inline constexpr command_table commands = {{{
    {"s_bd", synth::voice::bd, synth::gen_bd, false},
    {"s_sd", synth::voice::sd, synth::gen_sd, true},
    {"s_hhc", synth::voice::hhc, synth::gen_hhc, true},
    {"s_hho", synth::voice::hho, synth::gen_hho, true},
}}};

// Each row sits at its voice.
constexpr bool rows_at_their_voices(const command_table& t) {
  for (const synth::voice v : synth::all_voices) {
    if (t[v].voice != v) {
      return false;
    }
  }
  return true;
}
static_assert(rows_at_their_voices(commands));

// drumwav's table with other renderers, by voice: the test oracles'.
constexpr command_table with_renderers(const synth::per_voice<synth::renderer>& render) {
  command_table t = commands;
  for (const synth::voice v : synth::all_voices) {
    t[v].render = render[v];
  }
  return t;
}

// The command name of a voice.
constexpr std::string_view name_of(synth::voice v) { return commands[v].name; }

// The row of a voice's command name, or nullptr (also for "len").
const command* find_command(std::string_view name, const command_table& table = commands);

inline constexpr std::string_view len_name = "len";

using synth::ms_to_samples;

// The output's length that a "len" of ms milliseconds sets, in samples: a
// negative count gives no samples, a count beyond the buffer all of it.
inline std::int32_t len_samples(float ms) { return std::clamp(ms_to_samples(ms), 0, synth::capacity); }

// Acts on one command in r: renders a voice, sets the output length, or does
// nothing for an unknown name.
void add_sample(synth::render_state& r, std::string_view name, float start, float length, float ampl,
                const command_table& table = commands);

enum class outcome {
  done,          // the input was read to its end
  data_missing,  // a line held no space: the run stops
  read_error,    // the input could not be read
};

// What a script line asks for, as drumwav acts on it. The interpreter and
// drumwav-check classify every line with this one function.
struct line_class {
  enum class kind {
    empty,         // first character a newline: skipped
    no_space,      // holds no space: the run stops with "error : data missing"
    unknown_name,  // names no command: skipped, its numbers not read
    few_numbers,   // a command with fewer than three numbers: skipped
    command,       // a command and its three numbers
  };
  kind what = kind::empty;
  std::string_view name;  // text before the first space
  std::string_view rest;  // text after it
  // The numbers of a command: found (count and stop) for few_numbers, also
  // converted for command. nums.stop counts from the start of rest.
  numbers nums;
};

line_class classify_line(std::string_view text, const command_table& table = commands);

// Reads the script to its end, acting on every accepted line in r as it is
// read. The first form is drumwav's, with its own table (whose names the
// compiler then compares as constants); the test oracles bind the names to
// renderers of their own.
outcome read_com(synth::render_state& r, line_reader& in);
outcome read_com(synth::render_state& r, line_reader& in, const command_table& table);

// Prints s and a newline to standard output.
void write_com(const char* s);

}  // namespace script
