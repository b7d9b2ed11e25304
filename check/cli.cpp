// The drumwav-check command line.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check/check.h"
#include "script/input_file.h"

namespace check {

namespace {

// Standard output, where everything the program says goes. A write, flush
// or close that fails means the report did not reach its reader: nowhere is
// left to say so but the exit status.
class output {
 public:
  bool write(std::string_view s) {
    ok_ = ok_ && std::fwrite(s.data(), 1, s.size(), stdout) == s.size();
    return ok_;
  }
  // Flushes and closes standard output; status, or status_unreadable if
  // anything written is lost.
  int close(int status) {
    ok_ = std::fflush(stdout) == 0 && ok_ && std::ferror(stdout) == 0;
    ok_ = std::fclose(stdout) == 0 && ok_;
    return ok_ ? status : status_unreadable;
  }

 private:
  bool ok_ = true;
};

constexpr std::string_view usage_text =
    "Usage: drumwav-check [--grid] [--bpm N] [--steps-per-beat K] [SCRIPT]\n";

constexpr const char* help_text =
    "Checks a drumwav script: reads it as drumwav does, renders it in memory and\n"
    "reports every line that will not be heard, and why, as FILE:LINE: messages.\n"
    "Reads SCRIPT, or standard input when SCRIPT is missing or \"-\".\n"
    "\n"
    "  --grid               also print the pattern as a step grid\n"
    "  --bpm N              the grid's tempo in beats per minute (default 120)\n"
    "  --steps-per-beat K   grid columns per beat (default 4: sixteenth notes)\n"
    "  --help               print this help and exit\n"
    "  --version            print the version and exit\n"
    "\n"
    "drumwav itself takes one argument, the WAV file it writes, and reads the\n"
    "script on standard input:  drumwav beat.wav < beat.txt\n"
    "\n"
    "Exit status: 0 nothing to report, 1 warnings only, 2 drumwav would stop with\n"
    "an error, 3 the script cannot be read or the report cannot be written, 4 bad\n"
    "command line.\n";

int usage_error(output& out, const std::string& message) {
  out.write("drumwav-check: " + message + "\n");
  out.write(usage_text);
  return out.close(status_usage);
}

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

int check_run(int argc, char** argv, std::string_view version, format_of recognise) {
  output out;
  bool grid = false;
  grid_spec g;
  bool options_done = false;
  std::optional<std::string> path;
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    // An option's value: after "=" in the same argument, or the next argument.
    const auto value_of = [&](std::string_view option) -> std::optional<std::string_view> {
      if (arg.size() > option.size() && arg.starts_with(option) && arg[option.size()] == '=') {
        return arg.substr(option.size() + 1);
      }
      if (arg == option && k + 1 < argc) {
        return std::string_view(argv[++k]);
      }
      return std::nullopt;
    };
    const bool is_option = !options_done && arg.size() > 1 && arg[0] == '-';
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (is_option && (arg == "--help" || arg == "-h")) {
      out.write(usage_text);
      out.write(help_text);
      return out.close(0);
    } else if (is_option && arg == "--version") {
      out.write("drumwav-check " + std::string(version) + "\n");
      return out.close(0);
    } else if (is_option && arg == "--grid") {
      grid = true;
    } else if (is_option && (arg == "--bpm" || arg.starts_with("--bpm=") || arg == "--steps-per-beat" ||
                             arg.starts_with("--steps-per-beat="))) {
      const std::string_view option = arg.starts_with("--bpm") ? "--bpm" : "--steps-per-beat";
      const std::optional<std::string_view> v = value_of(option);
      const std::string wrong = set_grid_option(g, option, v.value_or(std::string_view()), option);
      if (!wrong.empty()) {
        return usage_error(out, wrong);
      }
      grid = true;
    } else if (is_option) {
      return usage_error(out, "unknown option " + std::string(arg));
    } else if (path) {
      return usage_error(out, "one script at a time");
    } else {
      path = std::string(arg);
    }
  }
  input_file file = open_input(path);
  if (file.fd < 0) {
    const int error = errno;
    out.write(file.name + ": error: cannot open: " + std::strerror(error) + "\n");
    return out.close(status_unreadable);
  }
  auto in = std::make_unique<line_reader>(file.fd);
  const check_report r = check_script(*in, {}, false);
  if (recognise != nullptr && (r.stopped || r.voice_lines == 0)) {
    const std::vector<std::uint8_t> head = head_of(file.fd);
    if (const std::optional<std::string> format = head.empty() ? std::nullopt : recognise(head)) {
      out.write(other_format_note(file.name, *format, path.has_value() && *path != "-"));
    }
  }
  close_input(file);
  write_report(r, file.name, grid, g, [&](std::string_view piece) { return out.write(piece); });
  return out.close(check_status(r));
}

}  // namespace check
