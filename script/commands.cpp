#include "script/commands.h"

#include <algorithm>
#include <cstdio>

namespace script {

const command* find_command(std::string_view name, const command_table& table) {
  for (const command& c : table) {
    if (c.name == name) {
      return &c;
    }
  }
  return nullptr;
}

void add_sample(synth::render_state& r, std::string_view name, float start, float length, float ampl,
                const command_table& table) {
  for (const command& c : table) {
    if (c.name == name) {
      c.render(r, ms_to_samples(start), ms_to_samples(length), ampl);
      return;
    }
  }
  if (name == len_name) {
    r.steps = len_samples(start);
    synth::clear_os(r);
  }
}

namespace {

// is_command and classify are forced inline into read_com, the interpreter's
// loop over every line of a script: a skipped line then costs no calls and no
// copy of its classification, and the name comparisons see the table. On a
// million skipped lines that is 418 M instructions for the whole run where
// one call per line took 515 M.
[[gnu::always_inline]] inline bool is_command(std::string_view name, const command_table& table) {
  return name == len_name ||
         std::any_of(table.begin(), table.end(), [name](const command& c) { return c.name == name; });
}

// classify_line's one definition, shared with read_com.
[[gnu::always_inline]] inline line_class classify(std::string_view text, const command_table& table) {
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

line_class classify_line(std::string_view text, const command_table& table) { return classify(text, table); }

namespace {

// read_com's loop, forced inline into both forms of read_com: in drumwav's,
// where the table is its own constant one, the name comparisons then fold
// into a few compares of constant length. Left to the compiler's judgement,
// whether the loop was inlined changed with unrelated code around it, and a
// million skipped lines cost 23% more instructions when it was not.
[[gnu::always_inline]] inline outcome interpret(synth::render_state& r, line_reader& in,
                                                const command_table& table) {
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
      add_sample(r, l.name, l.nums.v[0], l.nums.v[1], l.nums.v[2], table);
    }
  }
}

}  // namespace

outcome read_com(synth::render_state& r, line_reader& in) { return interpret(r, in, commands); }

outcome read_com(synth::render_state& r, line_reader& in, const command_table& table) {
  return interpret(r, in, table);
}

void write_com(const char* s) { std::printf("%s\n", s); }

}  // namespace script
