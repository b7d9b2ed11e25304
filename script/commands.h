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

// One drum voice: its command name, its kind, its renderer, and whether it
// draws from the shared noise source (so that the voices after it depend on
// it). The one list of voices; the command table is made from it.
struct voice {
  std::string_view name;
  synth::voice kind;
  synth::renderer render;
  bool draws_noise;
};

inline constexpr std::array<voice, 4> voice_list = {{
    {"s_bd", synth::voice::bd, synth::gen_bd, false},
    {"s_hhc", synth::voice::hhc, synth::gen_hhc, true},
    {"s_hho", synth::voice::hho, synth::gen_hho, true},
    {"s_sd", synth::voice::sd, synth::gen_sd, true},
}};

// The voices in the order drumwav-check lists them: the enumeration's.
inline constexpr std::array<synth::voice, synth::voice_count> kinds_listed = {
    synth::voice::bd, synth::voice::sd, synth::voice::hhc, synth::voice::hho};

// The index in voice_list of the voice of a kind.
constexpr std::size_t index_of(synth::voice kind) {
  std::size_t k = 0;
  while (k + 1 < voice_list.size() && voice_list[k].kind != kind) {
    ++k;
  }
  return k;
}

// The command name of a voice.
constexpr std::string_view name_of(synth::voice kind) { return voice_list[index_of(kind)].name; }

// The voice of a command name, or nullptr.
const voice* find_voice(std::string_view name);
// Its index in voice_list (and in the command table), or -1.
int voice_index(std::string_view name);

struct command {
  std::string_view name;
  synth::renderer render;
};

// The voice commands, tried in this order; "len" is built in. drumwav's table
// holds voice_list's names and renderers; the test oracles bind the same names
// to their own renderers.
using voice_table = std::array<command, 4>;

namespace detail {
constexpr voice_table command_table() {
  voice_table t{};
  for (std::size_t k = 0; k < voice_list.size(); ++k) {
    t[k] = {voice_list[k].name, voice_list[k].render};
  }
  return t;
}
}  // namespace detail

inline constexpr voice_table voices = detail::command_table();

inline constexpr std::string_view len_name = "len";

using synth::ms_to_samples;

// The output's length that a "len" of ms milliseconds sets, in samples: a
// negative count gives no samples, a count beyond the buffer all of it.
inline std::int32_t len_samples(float ms) { return std::clamp(ms_to_samples(ms), 0, synth::capacity); }

// Acts on one command in r: renders a voice, sets the output length, or does
// nothing for an unknown name.
void add_sample(synth::render_state& r, std::string_view name, float start, float length, float ampl,
                const voice_table& table = voices);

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

line_class classify_line(std::string_view text, const voice_table& table = voices);

// Reads the script to its end, acting on every accepted line in r as it is
// read. The first form is drumwav's, with its own table (whose names the
// compiler then compares as constants); the test oracles bind the names to
// renderers of their own.
outcome read_com(synth::render_state& r, line_reader& in);
outcome read_com(synth::render_state& r, line_reader& in, const voice_table& table);

// Prints s and a newline to standard output.
void write_com(const char* s);

}  // namespace script
