// The drumwav-import command line: the importer's table of options
// (score/import_options.h) with the program's own, and the program around
// the conversion.

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "score/import.h"
#include "score/import_options.h"
#include "score/option_table.h"
#include "score/output.h"
#include "script/input_file.h"

namespace score {

namespace {

// Shared by the help and by the message for a bad command line; both print it as it stands, so it
// carries its own newline.
constexpr const char* usage_text = "Usage: drumwav-import [OPTIONS] [FILE]\n";

constexpr const char* help_intro =
    "Converts a drum tab or a Standard MIDI File to a drumwav script on standard\n"
    "output; diagnostics go to standard error. Reads FILE, or standard input when\n"
    "FILE is missing or \"-\". A file starting with MThd is read as MIDI, any other\n"
    "as a tab (drumwav-check --grid output is a tab too).\n";

// These numbers are typed by hand, so they have to change together with the status constants that
// import_run returns.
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
constexpr std::array<option_row<options>, 2> printing_rows = {
    printing<options>("--help", "-h", help_text, {"--help", "print this help and exit"}),
    printing<options>("--version", {}, version_text, {"--version", "print the version and exit"}),
};

std::array<option_row<options>, 12> option_table() { return joined(import_option_rows, printing_rows); }

std::string help_text(std::string_view /*version*/) {
  // The usage in a column of 21 characters after two spaces, then the text.
  return std::string(usage_text) + help_intro + "\n" + help_lines(option_table(), 21) + "\n" + help_statuses;
}

}  // namespace

int import_run(int argc, char** argv, std::string_view version) {
  options o;
  const std::array<option_row<options>, 12> table = option_table();
  const arguments<options> a = read_arguments(argc, argv, table, o, "one input at a time");
  if (a.print != nullptr) {
    // "the help", "the version": what failed to be written, if it did.
    return write_stdout("drumwav-import", a.print->print(version),
                        "the " + std::string(a.print->name.substr(2)));
  }
  const std::string& error = a.error;
  const std::optional<std::string>& path = a.path;
  if (!error.empty()) {
    std::fprintf(stderr, "drumwav-import: %s\n%s", error.c_str(), usage_text);
    return status_usage;
  }
  script::input_file file = script::open_input(path);
  if (file.fd < 0) {
    std::fprintf(stderr, "%s: error: cannot open: %s\n", file.name.c_str(), std::strerror(errno));
    return status_unreadable;
  }
  const import_result r = import_fd(file.fd, o, file.name);
  script::close_input(file);
  std::fwrite(r.diagnostics.data(), 1, r.diagnostics.size(), stderr);
  if (r.status != status_ok) {
    return r.status;
  }
  return write_stdout("drumwav-import", r.script, "the script");
}

}  // namespace score
