// The drumwav-import command line: the importer's table of options
// (score/import_options.h) with the program's own, and the program around
// the conversion.

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "cli/filter.h"
#include "cli/input.h"
#include "cli/options.h"
#include "cli/program.h"
#include "score/import.h"
#include "score/import_options.h"
#include "score/option_table.h"

namespace cli {

namespace {

using score::options;

constexpr const char* usage_text = "Usage: drumwav-import [OPTIONS] [FILE]\n";

constexpr const char* help_intro =
    "Converts a drum tab or a Standard MIDI File to a drumwav script on standard\n"
    "output; diagnostics go to standard error. Reads FILE, or standard input when\n"
    "FILE is missing or \"-\". A file starting with MThd is read as MIDI, any other\n"
    "as a tab (drumwav-check --grid output is a tab too).\n";

constexpr const char* help_statuses =
    "Exit status: 0 converted (warnings allowed), 2 the input cannot be\n"
    "converted, 3 it cannot be opened or read, or the output cannot be written,\n"
    "4 bad command line.\n";

// The texts of the options without a value, which print them and end the
// program.
std::string help_text(std::string_view version);
std::string version_text(std::string_view version) { return "drumwav-import " + std::string(version) + "\n"; }

// The options, in the order the help lists them: the importer's rows, then
// the program's own.
std::array<option_row<options>, 12> option_table() {
  return score::joined(score::import_option_rows, printing_rows<options>(help_text, version_text));
}

std::string help_text(std::string_view /*version*/) {
  // The usage in a column of 21 characters after two spaces, then the text.
  return std::string(usage_text) + help_intro + "\n" + help_lines(option_table(), 21) + "\n" + help_statuses;
}

constexpr filter program{DRUMWAV_IMPORTER, "drumwav-import", usage_text};

}  // namespace

int import_command(int argc, char** argv, std::string_view version) {
  options o;
  const std::array<option_row<options>, 12> table = option_table();
  const arguments<options> a = read_arguments(argc, argv, table, o, {"one input at a time"});
  if (a.print != nullptr) {
    return program.print(a.print->print(version), a.print->name);
  }
  if (!a.error.empty()) {
    return program.bad_command_line(a.error);
  }
  input_file file = open_input(a.path);
  if (file.fd < 0) {
    return program.cannot_open(file);
  }
  const score::import_result r = score::import_fd(file.fd, o, file.name);
  close_input(file);
  std::fwrite(r.diagnostics.data(), 1, r.diagnostics.size(), stderr);
  if (r.status != score::status_ok) {
    return r.status;
  }
  return program.hand_over(r.script, "the script");
}

}  // namespace cli
