// The command table and the script interpreter.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "app/script.h"
#include "synth/voices.h"

namespace app {

struct command {
  std::string_view name;
  synth::renderer render;
};

// The voice commands, tried in this order; "len" is built in.
using voice_table = std::array<command, 4>;
extern const voice_table voices;

inline constexpr std::string_view len_name = "len";

// Milliseconds to a sample index: trunc(44.1 * t), saturated to 32 bits.
std::int32_t ms_to_samples(float t);

// Acts on one command: renders a voice, sets the output length, or does
// nothing for an unknown name.
void add_sample(std::string_view name, float start, float length, float ampl,
                const voice_table& table = voices);

enum class outcome {
  done,          // the input was read to its end
  data_missing,  // a line held no space: the run stops
  read_error,    // the input could not be read
};

// Reads the script to its end, acting on every accepted line as it is read.
outcome read_com(line_reader& in, const voice_table& table = voices);

// Prints s and a newline to standard output.
void write_com(const char* s);

// The whole program: checks the arguments, renders standard input and writes
// the file. Returns the exit status.
int run(int argc, char** argv);

}  // namespace app
