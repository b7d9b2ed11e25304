#include "script/commands.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "synth/hold.h"
#include "wav/writer.h"

namespace script {

namespace {

constexpr voice_table command_table() {
  voice_table t{};
  for (std::size_t k = 0; k < voice_list.size(); ++k) {
    t[k] = {voice_list[k].name, voice_list[k].render};
  }
  return t;
}

}  // namespace

const voice_table voices = command_table();

const voice* find_voice(std::string_view name) {
  for (const voice& v : voice_list) {
    if (v.name == name) {
      return &v;
    }
  }
  return nullptr;
}

int voice_index(std::string_view name) {
  const voice* v = find_voice(name);
  return v == nullptr ? -1 : static_cast<int>(v - voice_list.data());
}

void add_sample(std::string_view name, float start, float length, float ampl, const voice_table& table) {
  for (const command& c : table) {
    if (c.name == name) {
      c.render(ms_to_samples(start), ms_to_samples(length), ampl);
      return;
    }
  }
  if (name == len_name) {
    // A negative count gives no samples; a count beyond the buffer all of it.
    synth::steps = std::clamp(ms_to_samples(start), 0, synth::capacity);
    synth::clear_os();
  }
}

namespace {

// is_command and classify are forced inline into read_com, the interpreter's
// loop over every line of a script: a skipped line then costs no calls and no
// copy of its classification, and the name comparisons see the table. On a
// million skipped lines that is 418 M instructions for the whole run where
// one call per line took 515 M.
[[gnu::always_inline]] inline bool is_command(std::string_view name, const voice_table& table) {
  return name == len_name ||
         std::any_of(table.begin(), table.end(), [name](const command& c) { return c.name == name; });
}

// classify_line's one definition, shared with read_com.
[[gnu::always_inline]] inline line_class classify(std::string_view text, const voice_table& table) {
  line_class c;
  const split l = split_line(text);
  switch (l.what) {
    case split::kind::empty:
      return c;
    case split::kind::no_space:
      c.what = line_class::kind::no_space;
      return c;
    case split::kind::named:
      break;
  }
  c.name = l.name;
  c.rest = l.rest;
  // A line naming no command does nothing: its numbers are not even looked
  // at. A command's numbers are found first and converted only when all
  // three are there.
  if (!is_command(l.name, table)) {
    c.what = line_class::kind::unknown_name;
    return c;
  }
  c.nums = read_numbers(l.rest, false);
  if (c.nums.count < 3) {
    c.what = line_class::kind::few_numbers;
    return c;
  }
  c.what = line_class::kind::command;
  c.nums = read_numbers(l.rest);
  return c;
}

}  // namespace

line_class classify_line(std::string_view text, const voice_table& table) { return classify(text, table); }

namespace {

// read_com's loop, forced inline into drumwav's run as well, where the table
// is drumwav's own: the name comparisons then fold into a few compares of
// constant length. Left to the compiler's judgement, whether run inlined
// read_com changed with unrelated code around it, and a million skipped lines
// cost 23% more instructions when it did not.
[[gnu::always_inline]] inline outcome interpret(line_reader& in, const voice_table& table) {
  for (;;) {
    switch (in.next()) {
      case line_reader::status::end:
        return outcome::done;
      case line_reader::status::error:
        return outcome::read_error;
      case line_reader::status::line:
        break;
    }
    const line_class l = classify(in.text(), table);
    if (l.what == line_class::kind::no_space) {
      return outcome::data_missing;
    }
    if (l.what == line_class::kind::command) {
      add_sample(l.name, l.nums.v[0], l.nums.v[1], l.nums.v[2], table);
    }
  }
}

}  // namespace

outcome read_com(line_reader& in, const voice_table& table) { return interpret(in, table); }

void write_com(const char* s) { std::printf("%s\n", s); }

namespace {

// DRUMWAV_THREADS: how many threads may render, 1 to max_render_threads;
// unset, or any other text, lets drumwav choose (as many as the processors it
// may run on). The bytes written do not depend on it. A batch that already
// runs a drumwav per processor sets it to 1.
int threads_setting() {
  const char* text = std::getenv("DRUMWAV_THREADS");
  if (text == nullptr) {
    return 0;
  }
  int n = 0;
  const char* end = text + std::strlen(text);
  const auto [at, error] = std::from_chars(text, end, n);
  return (error == std::errc{} && at == end && n >= 1 && n <= synth::max_render_threads) ? n : 0;
}

}  // namespace

int run(int argc, char** argv) {
  if (argc != 2) {
    std::printf("Usage: %s <outfile.wav>\n", argc > 0 && argv[0] != nullptr ? argv[0] : "drumwav");
    return -1;
  }
  const char* out_path = argv[1];
  synth::set_render_threads(threads_setting());
  // Voices are held back while the script is read, and rendered as the file
  // is written, a window at a time, on several threads (synth/hold.h). Once
  // the file is written nothing reads os, so they are not mixed into it too.
  // (No scope object here: this loop is the interpreter's, kept inlined.)
  synth::hold_voices(true);
  static line_reader in(STDIN_FILENO);
  switch (interpret(in, voices)) {
    case outcome::done:
      break;
    case outcome::data_missing:
      write_com("error : data missing");
      return -1;
    case outcome::read_error:
      write_com("Cannot read standard input.");
      return -1;
  }
  if (wav::initwav(out_path) != 0) {
    std::printf("Cannot open output file %s.\n", out_path);
    return -3;
  }
  if (wav::writewav(wav::fd) != 0) {
    std::printf("Cannot write output file %s.\n", out_path);
    return -3;
  }
  write_com("end\n");
  return 0;
}

}  // namespace script
