// The drumwav-import command line.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "score/import.h"
#include "script/commands.h"
#include "script/input_file.h"
#include "script/lines.h"

namespace score {

namespace {

constexpr const char* usage_text = "Usage: drumwav-import [OPTIONS] [FILE]\n";

constexpr const char* help_text =
    "Converts a drum tab or a Standard MIDI File to a drumwav script on standard\n"
    "output; diagnostics go to standard error. Reads FILE, or standard input when\n"
    "FILE is missing or \"-\". A file starting with MThd is read as MIDI, any other\n"
    "as a tab (drumwav-check --grid output is a tab too).\n"
    "\n"
    "  --from tab|midi      read the input as this kind, whatever it starts with\n"
    "  --bpm N              tab tempo in beats per minute (default: the tab's\n"
    "                       \"Tempo: N\" or \"bpm = N\" line, else 120)\n"
    "  --meter N/D          tab bar length (default 4/4)\n"
    "  --map LABEL=VOICE    play a tab label or a MIDI note number with VOICE\n"
    "                       (s_bd, s_sd, s_hhc, s_hho); repeatable\n"
    "  --channel N|all      MIDI channel to read, 1 to 16 (default 10)\n"
    "  --length VOICE=MS    duration of VOICE's hits (defaults: s_bd 300, s_sd 200,\n"
    "                       s_hhc 60, s_hho 400; an open hat is cut by the next hat)\n"
    "  --gain G             multiply every amplitude by G (default 1)\n"
    "  --gain fit           if samples would wrap, the largest gain that avoids it\n"
    "  --start MS           convert the 10-second window from MS (default 0)\n"
    "  --len MS             the script's len, in place of the pattern's end\n"
    "  --help               print this help and exit\n"
    "  --version            print the version and exit\n"
    "\n"
    "Exit status: 0 converted (warnings allowed), 2 the input cannot be\n"
    "converted, 3 it cannot be opened or read, or the output cannot be written,\n"
    "4 bad command line.\n";

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), script::is_digit);
}

// A whole decimal number (at most three decimals) in thousandths, within
// 0 .. max_milli.
std::optional<std::int64_t> whole_milli(std::string_view s, std::int64_t max_milli) {
  std::size_t used = 0;
  const std::optional<std::int64_t> v = parse_milli(s, &used);
  if (!v || used != s.size() || *v > max_milli) {
    return std::nullopt;
  }
  return v;
}

std::string unknown_voice(std::string_view name, std::string_view option) {
  return std::string(option) + ": unknown voice '" + std::string(name) + "' (" + voice_choices() + ")";
}

// Sets one option; the message of a bad value, empty if none.
std::string apply(options& o, std::string_view name, std::string_view value) {
  const std::string bad = std::string(name) + ": bad value '" + std::string(value) + "'";
  constexpr std::int64_t max_ms_milli = 1'000'000'000'000;  // 10^9 ms
  if (name == "--from") {
    if (value == "tab") {
      o.from = options::format::tab;
    } else if (value == "midi") {
      o.from = options::format::midi;
    } else {
      return bad + " (tab or midi)";
    }
  } else if (name == "--bpm") {
    const auto v = whole_milli(value, 10'000'000);
    if (!v || *v < 1000) {
      return bad + " (1 to 10000)";
    }
    o.bpm_milli = v;
  } else if (name == "--meter") {
    const std::size_t slash = value.find('/');
    const std::string_view n = value.substr(0, slash);
    const std::string_view d = slash == std::string_view::npos ? "" : value.substr(slash + 1);
    if (!all_digits(n) || !all_digits(d) || n.size() > 2 || d.size() > 2) {
      return bad + " (such as 4/4, 3/4, 7/8)";
    }
    const int beats = std::atoi(std::string(n).c_str());
    const int unit = std::atoi(std::string(d).c_str());
    constexpr int max_beats = 64;
    if (beats < 1 || beats > max_beats || unit < 1 || unit > 64 || (unit & (unit - 1)) != 0) {
      return bad + " (1 to 64 beats of 1, 2, 4, 8, 16, 32 or 64)";
    }
    o.meter_beats = beats;
    o.meter_unit = unit;
  } else if (name == "--map") {
    const std::size_t eq = value.find('=');
    if (eq == std::string_view::npos || eq == 0) {
      return bad + " (LABEL=VOICE or NOTE=VOICE)";
    }
    const std::string_view key = value.substr(0, eq);
    const script::voice* v = script::find_voice(value.substr(eq + 1));
    if (v == nullptr) {
      return unknown_voice(value.substr(eq + 1), name);
    }
    if (all_digits(key)) {
      const int note = key.size() > 3 ? 999 : std::atoi(std::string(key).c_str());
      if (note > 127) {
        return bad + " (MIDI notes are 0 to 127)";
      }
      o.note_map[static_cast<std::size_t>(note)] = v->kind;
    } else {
      std::string label(key);
      for (char& c : label) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      o.label_map.insert(o.label_map.begin(), {label, v->kind});  // the last --map of a label holds
    }
  } else if (name == "--channel") {
    if (value == "all") {
      o.channel = 0;
    } else {
      const int c = all_digits(value) && value.size() <= 2 ? std::atoi(std::string(value).c_str()) : 0;
      if (c < 1 || c > 16) {
        return bad + " (1 to 16 or all)";
      }
      o.channel = c;
    }
  } else if (name == "--length") {
    const std::size_t eq = value.find('=');
    if (eq == std::string_view::npos) {
      return bad + " (VOICE=MS)";
    }
    const script::voice* v = script::find_voice(value.substr(0, eq));
    if (v == nullptr) {
      return unknown_voice(value.substr(0, eq), name);
    }
    const auto ms = whole_milli(value.substr(eq + 1), window_ms * 1000);
    if (!ms) {
      return bad + " (0 to 10000 ms)";
    }
    o.length_milli[static_cast<std::size_t>(v->kind)] = *ms;
  } else if (name == "--gain") {
    if (value == "fit") {
      o.gain_fit = true;
      return {};
    }
    // Any decimal form up to 1000; parsed as drumwav-import prints it.
    std::size_t used = 0;
    const std::string s(value);
    const bool plain = !s.empty() && s.find_first_not_of("0123456789.") == std::string::npos;
    const double g = plain ? std::strtod(s.c_str(), nullptr) : -1;
    used = plain ? s.size() : 0;
    constexpr double max_gain = 1000;
    if (used == 0 || std::count(s.begin(), s.end(), '.') > 1 || s == "." || !(g >= 0 && g <= max_gain)) {
      return bad + " (0 to 1000, or fit)";
    }
    o.gain = g;
  } else if (name == "--start") {
    const auto ms = whole_milli(value, max_ms_milli);
    if (!ms) {
      return bad + " (milliseconds, 0 or more)";
    }
    o.start_milli = *ms;
  } else if (name == "--len") {
    const auto ms = whole_milli(value, max_ms_milli);
    if (!ms) {
      return bad + " (milliseconds, 0 or more)";
    }
    o.len_milli = ms;
  } else {
    return "unknown option " + std::string(name);
  }
  return {};
}

bool takes_value(std::string_view name) {
  for (const std::string_view n :
       {"--from", "--bpm", "--meter", "--map", "--channel", "--length", "--gain", "--start", "--len"}) {
    if (n == name) {
      return true;
    }
  }
  return false;
}

// Writes text to standard output and closes it, so that a failure of any
// part (a short write, the final flush, the close) is seen rather than lost
// at exit. Returns the exit status: status_ok, or status_unreadable with a
// message naming what could not be written.
int write_stdout(std::string_view text, const char* what) {
  bool failed = false;
  int errnum = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    failed = true;
    errnum = errno;
  }
  if (std::fclose(stdout) != 0 && !failed) {
    failed = true;
    errnum = errno;
  }
  if (failed) {
    std::fprintf(stderr, "drumwav-import: cannot write %s: %s\n", what,
                 std::strerror(errnum != 0 ? errnum : EIO));
    return status_unreadable;
  }
  return status_ok;
}

}  // namespace

int import_run(int argc, char** argv, std::string_view version) {
  options o;
  std::optional<std::string> path;
  bool options_done = false;
  std::string error;
  for (int k = 1; k < argc && error.empty(); ++k) {
    const std::string_view arg = argv[k];
    if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
      if (path) {
        error = "one input at a time";
      }
      path = std::string(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--help" || arg == "-h") {
      return write_stdout(std::string(usage_text) + help_text, "the help");
    } else if (arg == "--version") {
      return write_stdout("drumwav-import " + std::string(version) + "\n", "the version");
    } else {
      const std::size_t eq = arg.find('=');
      const std::string_view name = arg.substr(0, eq);
      if (!takes_value(name)) {
        error = "unknown option " + std::string(name);
      } else if (eq != std::string_view::npos) {
        error = apply(o, name, arg.substr(eq + 1));
      } else if (k + 1 < argc) {
        error = apply(o, name, argv[++k]);
      } else {
        error = std::string(name) + " needs a value";
      }
    }
  }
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
  std::fputs(r.diagnostics.c_str(), stderr);
  if (r.status != status_ok) {
    return r.status;
  }
  return write_stdout(r.script, "the script");
}

}  // namespace score
