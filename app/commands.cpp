/*
 * Turns a drum script on standard input into a WAV file. run drives read_com, which filters the
 * lines and passes accepted ones to add_sample, and that calls a voice's renderer or sets the
 * output length. The length is kept in shared synth state, so the script must be read to its end
 * before the file is written.
 */
#include "app/commands.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "wav/writer.h"

namespace app {

const voice_table voices = {{
    {"s_bd", synth::gen_bd},
    {"s_hhc", synth::gen_hhc},
    {"s_hho", synth::gen_hho},
    {"s_sd", synth::gen_sd},
}};

std::int32_t ms_to_samples(float t) {
  constexpr double samples_per_ms = 44.1;
  // Multiplied in double: 1.5 ms gives 66.15, so sample 66.
  return synth::to_i32(samples_per_ms * static_cast<double>(t));
}

void add_sample(std::string_view name, float start, float length, float ampl, const voice_table& table) {
  for (const command& c : table) {
    if (c.name == name) {
      c.render(ms_to_samples(start), ms_to_samples(length), ampl);
      return;
    }
  }
  // Reached only when no table entry matched. Just the first number counts here, though read_com
  // still demands three: "len 1000 0 0" asks for 44100 samples.
  if (name == len_name) {
    // A negative count gives no samples; a count beyond the buffer all of it.
    synth::steps = std::clamp(ms_to_samples(start), 0, synth::capacity);
    synth::clear_os();
  }
}

namespace {

bool is_command(std::string_view name, const voice_table& table) {
  return name == len_name ||
         std::any_of(table.begin(), table.end(), [name](const command& c) { return c.name == name; });
}

}  // namespace

outcome read_com(line_reader& in, const voice_table& table) {
  for (;;) {
    switch (in.next()) {
      case line_reader::status::end:
        return outcome::done;
      case line_reader::status::error:
        return outcome::read_error;
      case line_reader::status::line:
        break;
    }
    const split l = split_line(in.text());
    // Ends the run even though earlier lines have already been acted on.
    if (l.what == split::kind::no_space) {
      return outcome::data_missing;
    }
    // Lines naming no command, or with fewer than three numbers, do nothing;
    // their numbers are found, not converted, first.
    if (l.what == split::kind::empty || !is_command(l.name, table) || read_numbers(l.rest, false).count < 3) {
      continue;
    }
    const numbers n = read_numbers(l.rest);
    add_sample(l.name, n.v[0], n.v[1], n.v[2], table);
  }
}

void write_com(const char* s) { std::printf("%s\n", s); }

// A POSIX shell sees -1 as 255 and -3 as 253.
int run(int argc, char** argv) {
  if (argc != 2) {
    std::printf("Usage: %s <outfile.wav>\n", argc > 0 && argv[0] != nullptr ? argv[0] : "drumwav");
    return -1;
  }
  const char* out_path = argv[1];
  static line_reader in(STDIN_FILENO);
  switch (read_com(in)) {
    case outcome::done:
      break;
    case outcome::data_missing:
      write_com("error : data missing");
      return -1;
    case outcome::read_error:
      write_com("Cannot read standard input.");
      return -1;
  }
  // Comes after the script is read, so a failed script never gets as far as the output path.
  if (wav::initwav(out_path) != 0) {
    std::printf("Cannot open output file %s.\n", out_path);
    return -3;
  }
  if (wav::writewav(wav::fd) != 0) {
    std::printf("Cannot write output file %s.\n", out_path);
    return -3;
  }
  // write_com adds its own newline, so a blank line follows "end".
  write_com("end\n");
  return 0;
}

}  // namespace app
