// The programs' command lines read from their option tables
// (score/option_table.h), and their help made from the same rows.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "score/option_table.h"

namespace cli {

using score::given;
using score::help_line;
using score::option_row;

// The table's help lines, each usage padded to usage_width after two spaces
// and the text's further lines indented under the first.
template <class Target, std::size_t N>
std::string help_lines(const std::array<option_row<Target>, N>& table, std::size_t usage_width) {
  const std::string indent(2 + usage_width, ' ');
  std::string s;
  for (const option_row<Target>& row : table) {
    for (const help_line& line : row.help) {
      if (line.usage.empty()) {
        continue;
      }
      std::string usage(line.usage);
      usage.resize(std::max(usage_width, usage.size() + 1), ' ');
      s += "  " + usage;
      for (std::size_t from = 0; from <= line.text.size();) {
        const std::size_t nl = std::min(line.text.find('\n', from), line.text.size());
        s += (from == 0 ? "" : indent);
        s += line.text.substr(from, nl - from);
        s += '\n';
        from = nl + 1;
      }
    }
  }
  return s;
}

// The rows every program's table ends with: --help (or -h) and --version,
// which print their text and end the program.
template <class Target>
constexpr std::array<option_row<Target>, 2> printing_rows(std::string (*help)(std::string_view),
                                                          std::string (*version)(std::string_view)) {
  return {score::printing<Target>("--help", "-h", help, {"--help", "print this help and exit"}),
          score::printing<Target>("--version", {}, version, {"--version", "print the version and exit"})};
}

// What the arguments asked for: the file they name (at most one; "-" is
// standard input), a printing option's row (--help, --version: print and
// end), or the message of a bad command line.
template <class Target>
struct arguments {
  std::optional<std::string> path;
  const option_row<Target>* print = nullptr;
  std::string error;
};

// How a program's command line is read, beyond its table.
struct reading {
  std::string_view one_file;  // the message for a second file
  // An option given last without its value: "--bpm needs a value", or, when
  // set, its setter's message for an empty value (drumwav-check says what
  // the value should be either way).
  bool missing_value_is_empty = false;
};

// Reads the arguments after the program's name into target: options with a
// value as "--name V" or "--name=V", switches alone, "--" ending the
// options, anything else the one file.
template <class Target, std::size_t N>
arguments<Target> read_arguments(int argc, char** argv, const std::array<option_row<Target>, N>& table,
                                 Target& target, const reading& how) {
  arguments<Target> a;
  bool options_done = false;
  for (int k = 1; k < argc && a.error.empty(); ++k) {
    const std::string_view arg = argv[k];
    if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
      if (a.path) {
        a.error = std::string(how.one_file);
      }
      a.path = std::string(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    if (const option_row<Target>* row = score::find_option(table, arg);
        row != nullptr && !row->takes_value()) {
      if (row->turn_on != nullptr) {
        row->turn_on(target);
        continue;
      }
      a.print = row;
      return a;
    }
    const std::size_t eq = arg.find('=');
    const std::string_view name = arg.substr(0, eq);
    const option_row<Target>* row = score::find_option(table, name);
    if (row == nullptr || !row->takes_value()) {
      a.error = "unknown option " + std::string(name);
    } else if (eq != std::string_view::npos) {
      a.error = row->set(target, {name, arg.substr(eq + 1)});
    } else if (k + 1 < argc) {
      a.error = row->set(target, {name, argv[++k]});
    } else if (how.missing_value_is_empty) {
      a.error = row->set(target, {name, {}});
    } else {
      a.error = std::string(name) + " needs a value";
    }
  }
  return a;
}

}  // namespace cli
