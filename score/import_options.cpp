// drumwav-import's options with a value: each row's setter (its value's
// grammar and range, and the message of a bad value) and its help.

#include "score/import_options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "script/commands.h"
#include "script/lines.h"

namespace score {

namespace {

// An empty string is refused, since all_of alone would accept it; callers can then pass the text
// to atoi knowing that it starts with a digit.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), script::is_digit);
}

// A whole decimal number (at most three decimals) in thousandths, within
// 0 .. max_milli.
std::optional<std::int64_t> whole_milli(std::string_view s, std::int64_t max_milli) {
  std::size_t used = 0;
  const std::optional<std::int64_t> v = parse_milli(s, &used);
  // The count of characters read must cover the whole text, so a number with something after it,
  // such as "120x", is refused rather than cut short. Only the upper bound is checked here; a
  // caller with a higher minimum than 0 tests it itself.
  if (!v || used != s.size() || *v > max_milli) {
    return std::nullopt;
  }
  return v;
}

// "--length: unknown voice 'x' (s_bd, s_sd, s_hhc or s_hho)"
std::string unknown_voice(const given& g, std::string_view voice_name) {
  return std::string(g.name) + ": unknown voice '" + std::string(voice_name) + "' (" + voice_choices() + ")";
}

// Times given in ms: up to 10^9 ms, in thousandths.
constexpr std::int64_t max_ms_milli = 1'000'000'000'000;

// The setters of the options with a value: each sets its field of o and
// returns the message of a bad value, or nothing.

std::string set_from(options& o, const given& g) {
  // The comparison is exact, so "MIDI" is a bad value, and detect cannot be asked for by name: it
  // holds only as the default.
  if (g.value == "tab") {
    o.from = options::format::tab;
  } else if (g.value == "midi") {
    o.from = options::format::midi;
  } else {
    return g.bad("tab or midi");
  }
  return {};
}

std::string set_bpm(options& o, const given& g) {
  const auto v = whole_milli(g.value, 10'000'000);
  // Both bounds are in thousandths: 10'000'000 above is 10000 beats per minute and 1000 here is 1,
  // so "0.5" (500) is refused.
  if (!v || *v < 1000) {
    return g.bad("1 to 10000");
  }
  o.bpm_milli = v;
  return {};
}

std::string set_meter(options& o, const given& g) {
  const std::size_t slash = g.value.find('/');
  const std::string_view n = g.value.substr(0, slash);
  // Without a slash n is the whole value and d is empty, which all_digits refuses below.
  const std::string_view d = slash == std::string_view::npos ? "" : g.value.substr(slash + 1);
  // Two digits at most keep atoi far from overflow; "4/128" therefore gets this message and not
  // the one about the range.
  if (!all_digits(n) || !all_digits(d) || n.size() > 2 || d.size() > 2) {
    return g.bad("such as 4/4, 3/4, 7/8");
  }
  const int beats = std::atoi(std::string(n).c_str());
  const int unit = std::atoi(std::string(d).c_str());
  constexpr int max_beats = 64;
  constexpr int max_unit = 64;
  // The last test passes only powers of two: 8 & 7 is 0, while 6 & 5 is 4, so 7/8 is taken and 7/6
  // refused.
  if (beats < 1 || beats > max_beats || unit < 1 || unit > max_unit || (unit & (unit - 1)) != 0) {
    return g.bad("1 to 64 beats of 1, 2, 4, 8, 16, 32 or 64");
  }
  o.meter_beats = beats;
  o.meter_unit = unit;
  o.meter_fixed = true;
  return {};
}

std::string set_swing(options& o, const given& g) {
  std::string_view v = g.value;
  int unit = 16;
  // The prefix is taken off before the percent sign, so "8:66.7%" leaves "66.7", stored as 66700
  // with unit 8. "16:" spells out the default unit.
  if (v.starts_with("8:")) {
    unit = 8;
    v.remove_prefix(2);
  } else if (v.starts_with("16:")) {
    v.remove_prefix(3);
  }
  if (v.ends_with('%')) {
    v.remove_suffix(1);
  }
  const auto p = whole_milli(v, max_swing_milli);
  if (!p || *p < min_swing_milli) {
    return g.bad("PERCENT or 8:PERCENT, 50 (straight) to 75");
  }
  o.swing_milli = p;
  o.swing_unit = unit;
  return {};
}

std::string set_map(options& o, const given& g) {
  // The first equals sign splits the value, so a label cannot contain one.
  const std::size_t eq = g.value.find('=');
  if (eq == std::string_view::npos || eq == 0) {
    return g.bad("LABEL=VOICE or NOTE=VOICE");
  }
  const std::string_view key = g.value.substr(0, eq);
  const script::command* v = script::find_command(g.value.substr(eq + 1));
  if (v == nullptr) {
    return unknown_voice(g, g.value.substr(eq + 1));
  }
  if (all_digits(key)) {
    // A key of more than three digits becomes 999, which fails the range test below, so atoi never
    // sees a number too large for int. The length counts leading zeros: "036" is note 36, but
    // "0036" is refused.
    const int note = key.size() > 3 ? 999 : std::atoi(std::string(key).c_str());
    if (note > 127) {
      return g.bad("MIDI notes are 0 to 127");
    }
    // A later --map of the same note overwrites the earlier one. Returning here means that a key
    // made only of digits never becomes a tab label.
    o.note_map[static_cast<std::size_t>(note)] = v->voice;
    return {};
  }
  std::string label(key);
  for (char& c : label) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 127 can have.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // Older entries for the label stay in the vector behind the new one, so its order carries
  // meaning and must be kept.
  o.label_map.insert(o.label_map.begin(), {label, v->voice});  // the last --map of a label holds
  return {};
}

std::string set_channel(options& o, const given& g) {
  if (g.value == "all") {
    o.channel = 0;
    return {};
  }
  // Text that is no number of one or two digits becomes 0, which the range test refuses along with
  // a typed "0". Channel 0, meaning all, is thus reached only through "all".
  const int c = all_digits(g.value) && g.value.size() <= 2 ? std::atoi(std::string(g.value).c_str()) : 0;
  if (c < 1 || c > 16) {
    return g.bad("1 to 16 or all");
  }
  o.channel = c;
  return {};
}

std::string set_length(options& o, const given& g) {
  const std::size_t eq = g.value.find('=');
  if (eq == std::string_view::npos) {
    return g.bad("VOICE=MS");
  }
  const script::command* v = script::find_command(g.value.substr(0, eq));
  if (v == nullptr) {
    return unknown_voice(g, g.value.substr(0, eq));
  }
  const auto ms = whole_milli(g.value.substr(eq + 1), window_ms * 1000);
  if (!ms) {
    return g.bad("0 to 10000 ms");
  }
  // The voice's enum value is the index, so length_milli must stay in the order of the enum.
  // "s_sd=150.5" stores 150500.
  o.length_milli[static_cast<std::size_t>(v->voice)] = *ms;
  return {};
}

std::string set_gain(options& o, const given& g) {
  if (g.value == "fit") {
    // Only the flag is set: a gain given by number stays in o.gain, and a number given later does
    // not clear the flag.
    o.gain_fit = true;
    return {};
  }
  // Any decimal form up to 1000; parsed as drumwav-import prints it.
  const std::string s(g.value);
  // Allowing only digits and points keeps signs, exponents, hexadecimal, "inf" and "nan" away from
  // strtod, which would accept them.
  const bool plain = !s.empty() && s.find_first_not_of("0123456789.") == std::string::npos;
  const double gain = plain ? std::strtod(s.c_str(), nullptr) : -1;
  constexpr double max_gain = 1000;
  // strtod would read "1.2.3" as 1.2 and "." as 0 without complaint, so both are refused by their
  // text; ".5" and "5." pass.
  if (!plain || std::count(s.begin(), s.end(), '.') > 1 || s == "." || !(gain >= 0 && gain <= max_gain)) {
    return g.bad("0 to 1000, or fit");
  }
  o.gain = gain;
  return {};
}

std::string set_start(options& o, const given& g) {
  const auto ms = whole_milli(g.value, max_ms_milli);
  if (!ms) {
    return g.bad("milliseconds, 0 or more");
  }
  o.start_milli = *ms;
  return {};
}

std::string set_len(options& o, const given& g) {
  const auto ms = whole_milli(g.value, max_ms_milli);
  if (!ms) {
    return g.bad("milliseconds, 0 or more");
  }
  // The optional is stored whole, so a len of 0 stays distinct from no --len at all.
  o.len_milli = ms;
  return {};
}

}  // namespace

// The options, in the order the help lists them.
constexpr std::array<option_row<options>, 10> import_option_rows = {
    with_value("--from", set_from,
               {"--from tab|midi", "read the input as this kind, whatever it starts with"}),
    with_value("--bpm", set_bpm,
               {"--bpm N",
                "tab tempo in beats per minute (default: the tab's\n"
                "tempo line, \"Tempo: N\", \"N bpm\", \"q=N\", else 120)"}),
    with_value("--meter", set_meter,
               {"--meter N/D", "tab bar length (default: the tab's \"Time: N/D\" line,\nelse 4/4)"}),
    with_value("--swing", set_swing,
               {"--swing PERCENT",
                "tab swing: the first sixteenth of each pair takes PERCENT\n"
                "of it, 50 (straight) to 75; 66.7 is a triplet feel"},
               {"--swing 8:PERCENT", "the same for eighths"}),
    with_value("--map", set_map,
               {"--map LABEL=VOICE",
                "play a tab label or a MIDI note number with VOICE\n"
                "(s_bd, s_sd, s_hhc, s_hho); repeatable"}),
    with_value("--channel", set_channel, {"--channel N|all", "MIDI channel to read, 1 to 16 (default 10)"}),
    with_value("--length", set_length,
               {"--length VOICE=MS",
                "duration of VOICE's hits (defaults: s_bd 300, s_sd 200,\n"
                "s_hhc 60, s_hho 400; an open hat is cut by the next hat)"}),
    with_value("--gain", set_gain, {"--gain G", "multiply every amplitude by G (default 1)"},
               {"--gain fit", "if samples would wrap, the largest gain that avoids it"}),
    with_value("--start", set_start, {"--start MS", "convert the 10-second window from MS (default 0)"}),
    with_value("--len", set_len, {"--len MS", "the script's len, in place of the pattern's end"}),
};

std::string set_import_option(options& o, std::string_view name, std::string_view value,
                              std::string_view spelled) {
  // The whole table is passed on, so a new row needs no change here, but its size of 10 also
  // stands in the header's extern declaration and both must change together.
  return set_by_name(import_option_rows, 0, o, name, value, spelled);
}

}  // namespace score
