// The drumwav-groove command line: the generator's table of options
// (groove/groove_options.h) with the program's own, and the script written
// to standard output.

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/filter.h"
#include "cli/options.h"
#include "cli/program.h"
#include "groove/groove.h"
#include "groove/groove_options.h"
#include "score/option_table.h"

namespace cli {

namespace {

constexpr const char* usage_text = "Usage: drumwav-groove [OPTIONS] > groove.txt\n";

constexpr const char* help_intro =
    "Writes a drumwav script of a few bars of drums in a named style, varied by\n"
    "the seed: which of the style's optional hits play, ghost notes, fills at the\n"
    "ends of phrases, open hi-hat lifts, and timing and loudness moved within the\n"
    "bounds of --humanize. The same seed and options give the same script on every\n"
    "platform; no sample of its render wraps around the 16-bit range. The script\n"
    "goes to standard output, diagnostics to standard error.\n";

constexpr const char* help_statuses =
    "Exit status: 0 written, 3 the script cannot be written, 4 bad command line.\n";

std::string help_text(std::string_view version);
std::string version_text(std::string_view version) { return "drumwav-groove " + std::string(version) + "\n"; }
std::string list_text(std::string_view /*version*/) { return groove::style_list(); }

// The options, in the order the help lists them: the generator's rows, then
// the program's own.
std::array<option_row<groove::options>, 11> option_table() {
  return score::joined(
      score::joined(groove::option_rows,
                    std::array<option_row<groove::options>, 1>{score::printing<groove::options>(
                        "--list-styles", {}, list_text,
                        {"--list-styles", "list the styles, each with a line about it, and exit"})}),
      printing_rows<groove::options>(help_text, version_text));
}

std::string help_text(std::string_view /*version*/) {
  // The usage in a column of 17 characters after two spaces, then the text.
  return std::string(usage_text) + help_intro + "\n" + help_lines(option_table(), 17) + "\n" + help_statuses;
}

constexpr filter program{DRUMWAV_GROOVER, "drumwav-groove", usage_text};

}  // namespace

int groove_command(int argc, char** argv, std::string_view version) {
  groove::options o;
  const std::array<option_row<groove::options>, 11> table = option_table();
  const arguments<groove::options> a = read_arguments(argc, argv, table, o, {"no file is read"});
  if (a.print != nullptr) {
    return program.print(a.print->print(version), a.print->name);
  }
  std::string error = a.error;
  if (error.empty() && a.path) {
    error = "no file is read: the options say everything (the script goes to standard output)";
  }
  if (error.empty()) {
    error = groove::too_long(o, "--");
  }
  if (!error.empty()) {
    return program.bad_command_line(error);
  }
  return program.hand_over(groove::generate(o), "the script");
}

}  // namespace cli
