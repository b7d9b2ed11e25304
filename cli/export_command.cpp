// The drumwav-export command line: the exporter's table of options
// (score/export_options.h) with the program's own, and the output written
// whole or not at all.

#include <unistd.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "cli/filter.h"
#include "cli/input.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/program.h"
#include "score/export.h"
#include "score/export_options.h"
#include "score/option_table.h"

namespace cli {

namespace {

using score::export_options;
using score::export_request;

constexpr const char* usage_text =
    "Usage: drumwav-export [--midi OUT.mid | --labels OUT.tsv] [OPTIONS] [SCRIPT]\n";

constexpr const char* help_intro =
    "Exports the hits a drumwav script makes heard, read with drumwav's own rules,\n"
    "as a Standard MIDI File (the default) or as onset labels. Reads SCRIPT, or\n"
    "standard input when SCRIPT is missing or \"-\"; writes OUT, or standard output\n"
    "when no OUT is named or OUT is \"-\"; diagnostics go to standard error.\n";

constexpr const char* help_statuses =
    "Exit status: 0 written (warnings allowed), 2 the script stops drumwav (a line\n"
    "without a space), 3 it cannot be opened or read, or the output cannot be\n"
    "written, 4 bad command line.\n";

// The texts of the options without a value, which print them and end the
// program.
std::string help_text(std::string_view version);
std::string version_text(std::string_view version) { return "drumwav-export " + std::string(version) + "\n"; }

// The options, in the order the help lists them: the exporter's rows, then
// the program's own.
std::array<option_row<export_request>, 6> option_table() {
  return score::joined(score::export_option_rows, printing_rows<export_request>(help_text, version_text));
}

std::string help_text(std::string_view /*version*/) {
  // The usage in a column of 19 characters after two spaces, then the text.
  return std::string(usage_text) + help_intro + "\n" + help_lines(option_table(), 19) + "\n" + help_statuses;
}

constexpr filter program{DRUMWAV_EXPORTER, "drumwav-export", usage_text};

}  // namespace

int export_command(int argc, char** argv, std::string_view version) {
  export_request q;
  const std::array<option_row<export_request>, 6> table = option_table();
  const arguments<export_request> a = read_arguments(argc, argv, table, q, {"one script at a time"});
  if (a.print != nullptr) {
    return program.print(a.print->print(version), a.print->name);
  }
  std::string error = a.error;
  const bool labels = q.o.to == export_options::format::labels;
  if (error.empty()) {
    error = score::export_conflict(q, "--");
  }
  if (error.empty() && !labels && !q.out && ::isatty(STDOUT_FILENO) != 0) {
    error = "standard output is a terminal: name the MIDI file with --midi OUT.mid, or redirect it";
  }
  if (!error.empty()) {
    return program.bad_command_line(error);
  }
  input_file file = open_input(a.path);
  if (file.fd < 0) {
    return program.cannot_open(file);
  }
  const score::export_result r = score::export_fd(file.fd, q.o, file.name);
  close_input(file);
  std::fputs(r.diagnostics.c_str(), stderr);
  if (r.status != score::status_ok) {
    return r.status;
  }
  if (q.out) {
    return program.written(write_file(program.name, *q.out, r.output));
  }
  return program.hand_over(r.output, labels ? "the labels" : "the MIDI file");
}

}  // namespace cli
