// The drumwav-check command line: its table of options, read and helped as
// the other programs' are, and the report on standard output.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check/check.h"
#include "cli/input.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/program.h"
#include "score/import.h"

namespace cli {

namespace {

using check::is_digit;

constexpr std::string_view usage_text =
    "Usage: drumwav-check [--grid] [--bpm N] [--steps-per-beat K] [SCRIPT]\n";

constexpr const char* help_intro =
    "Checks a drumwav script: reads it as drumwav does, renders it in memory and\n"
    "reports every line that will not be heard, and why, as FILE:LINE: messages.\n"
    "Reads SCRIPT, or standard input when SCRIPT is missing or \"-\".\n";

constexpr const char* help_end =
    "drumwav itself takes one argument, the WAV file it writes, and reads the\n"
    "script on standard input:  drumwav beat.wav < beat.txt\n"
    "\n"
    "Exit status: 0 nothing to report, 1 warnings only, 2 drumwav would stop with\n"
    "an error, 3 the script cannot be read or the report cannot be written, 4 bad\n"
    "command line.\n";

// What the command line asks for: the grid, and how it is drawn.
struct request {
  bool grid = false;
  check::grid_spec g;
};

// The setters: each sets its field of q (and asks for the grid) or returns
// the message of a bad value, which says what the value should be; the
// grid's settings are read where the C API reads them.

void set_grid(request& q) { q.grid = true; }

std::string set_grid_setting(request& q, const given& g) {
  std::string wrong = check::set_grid_option(q.g, g.name, g.value, g.name);
  q.grid = q.grid || wrong.empty();
  return wrong;
}

std::string help_text(std::string_view version);
std::string version_text(std::string_view version) { return "drumwav-check " + std::string(version) + "\n"; }

// The options, in the order the help lists them: the grid's, then --help
// and --version.
constexpr std::array<option_row<request>, 3> grid_rows = {
    score::switching<request>("--grid", set_grid, {"--grid", "also print the pattern as a step grid"}),
    score::with_value<request>("--bpm", set_grid_setting,
                               {"--bpm N", "the grid's tempo in beats per minute (default 120)"}),
    score::with_value<request>("--steps-per-beat", set_grid_setting,
                               {"--steps-per-beat K", "grid columns per beat (default 4: sixteenth notes)"}),
};
constexpr std::array<option_row<request>, 5> option_table =
    score::joined(grid_rows, printing_rows<request>(help_text, version_text));

std::string help_text(std::string_view /*version*/) {
  // The usage in a column of 21 characters after two spaces, then the text.
  return std::string(usage_text) + help_intro + "\n" + help_lines(option_table, 21) + "\n" + help_end;
}

// The exit status of an outcome of drumwav-check.
int status_of(drumwav_status s) { return exit_status(DRUMWAV_CHECKER, s); }

// The report's end: status, or that of a report that cannot be written.
int closed(stdout_writer& out, int status) { return out.close() ? status : status_of(DRUMWAV_UNWRITABLE); }

// The file name as one word for a shell: as it is when it needs no quoting.
std::string shell_word(std::string_view s) {
  const bool plain = !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) ||
           std::strchr("._-/+,:@%", c) != nullptr;
  });
  if (plain) {
    return std::string(s);
  }
  std::string q = "'";
  for (const char c : s) {
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return q + "'";
}

// The note for a file that is a tab or a MIDI file rather than a script.
std::string other_format_note(const std::string& file, const std::string& format, bool named) {
  const std::string lead =
      file + ": note: this is a " + format + ", not a script; drumwav-import converts it";
  if (!named) {
    return lead + " from the same standard input: drumwav-import > script.txt\n";
  }
  // The whole name and .txt: never the name of the file itself, nor that of
  // a script written beside it (rock.tab and rock.txt).
  return lead + ": drumwav-import " + shell_word(file) + " > " + shell_word(file + ".txt") + "\n";
}

// The first bytes of a regular file, read without moving its offset; none
// from a pipe or a device, which cannot be read twice.
std::vector<std::uint8_t> head_of(int fd) {
  constexpr std::size_t head_bytes = 65536;
  std::vector<std::uint8_t> head(head_bytes);
  const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
  head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return head;
}

}  // namespace

int check_command(int argc, char** argv, std::string_view version) {
  stdout_writer out;
  request q;
  const arguments<request> a = read_arguments(argc, argv, option_table, q, {"one script at a time", true});
  if (a.print != nullptr) {
    out.write(a.print->print(version));
    return closed(out, status_of(DRUMWAV_OK));
  }
  if (!a.error.empty()) {
    out.write("drumwav-check: " + a.error + "\n");
    out.write(usage_text);
    return closed(out, status_of(DRUMWAV_INVALID_ARGUMENT));
  }
  const std::optional<std::string>& path = a.path;
  input_file file = open_input(path);
  if (file.fd < 0) {
    const int error = errno;
    out.write(file.name + ": error: cannot open: " + std::strerror(error) + "\n");
    return closed(out, status_of(DRUMWAV_UNREADABLE));
  }
  auto in = std::make_unique<check::line_reader>(file.fd);
  const check::check_report r = check::check_script(*in, {}, false);
  // The importer tells when the file is a tab or a MIDI file rather than a
  // script.
  if (r.stopped || r.voice_lines == 0) {
    const std::vector<std::uint8_t> head = head_of(file.fd);
    if (const std::optional<std::string> format = head.empty() ? std::nullopt : score::format_of(head)) {
      out.write(other_format_note(file.name, *format, path.has_value() && *path != "-"));
    }
  }
  close_input(file);
  write_report(r, file.name, q.grid, q.g, [&](std::string_view piece) { return out.write(piece); });
  return closed(out, check::check_status(r));
}

}  // namespace cli
