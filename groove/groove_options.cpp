// drumwav-groove's options with a value: each row's setter (its value's
// grammar and range, and the message of a bad value) and its help.

#include "groove/groove_options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "score/hits.h"

namespace groove {

namespace {

using score::given;

// A whole decimal value of thousandths from lo to hi, the whole text.
std::optional<std::int64_t> milli_in(std::string_view text, std::int64_t lo, std::int64_t hi) {
  std::size_t used = 0;
  const std::optional<std::int64_t> v = score::parse_milli(text, &used);
  // The number must use up the whole text, so a good number with something after it, such as
  // "90x", is refused instead of being read as 90. Both bounds are allowed values.
  if (!v || used != text.size() || *v < lo || *v > hi) {
    return std::nullopt;
  }
  return v;
}

// On success o.s points at the row in the styles table itself. An unknown name leaves the earlier
// style in place and answers with the list of names to choose from.
std::string set_style(options& o, const given& g) {
  const style* s = find_style(g.value);
  if (s == nullptr) {
    return g.bad(style_choices());
  }
  o.s = s;
  return {};
}

std::string set_seed(options& o, const given& g) {
  std::uint64_t v = 0;
  const char* end = g.value.data() + g.value.size();
  const auto [at, ec] = std::from_chars(g.value.data(), end, v);
  // from_chars takes no plus sign, space or 0x prefix, and no minus sign for an unsigned type, so
  // digits alone pass. A number past 64 bits comes back as an error in ec, not wrapped, and at !=
  // end catches trailing text.
  if (g.value.empty() || ec != std::errc() || at != end) {
    return g.bad("0 to 18446744073709551615");
  }
  o.seed = v;
  return {};
}

std::string set_bars(options& o, const given& g) {
  int v = 0;
  const char* end = g.value.data() + g.value.size();
  const auto [at, ec] = std::from_chars(g.value.data(), end, v);
  // An int lets "-3" parse, so v < 1 has to turn it away along with 0.
  if (g.value.empty() || ec != std::errc() || at != end || v < 1 || v > 16) {
    return g.bad("1 to 16");
  }
  o.bars = v;
  return {};
}

// Thousandths of a beat per minute. At 40 a beat lasts 1.5 s and a bar of four beats 6 s, so one
// such bar still fits the 10 s buffer and the default number of bars stays above zero. A lower
// bound under 24 would break that.
constexpr std::int64_t slowest = 40'000;
constexpr std::int64_t fastest = 300'000;

std::string set_bpm(options& o, const given& g) {
  // Without a dash this is npos, and substr(0, npos) is then the whole text.
  const std::size_t dash = g.value.find('-');
  const std::optional<std::int64_t> lo = milli_in(g.value.substr(0, dash), slowest, fastest);
  // A single tempo becomes a range of one value: "90" stores 90000 twice. generate still spends
  // one draw on it, so "90" and "90-90" give the same groove.
  const std::optional<std::int64_t> hi =
      dash == std::string_view::npos ? lo : milli_in(g.value.substr(dash + 1), slowest, fastest);
  if (!lo || !hi || *hi < *lo) {
    return g.bad("40 to 300, or a range LO-HI within it that the seed picks from");
  }
  // Both ends are stored together, after both have passed, so a range set earlier leaves no stale
  // end behind and random::between gets lo <= hi.
  o.bpm_lo_milli = lo;
  o.bpm_hi_milli = hi;
  return {};
}

// The value of g, thousandths from lo to hi, into field; else the message
// of a bad value, why its range.
template <class Field>
std::string set_milli(Field& field, const given& g, std::int64_t lo, std::int64_t hi, std::string_view why) {
  const std::optional<std::int64_t> v = milli_in(g.value, lo, hi);
  if (!v) {
    return g.bad(why);
  }
  // Assigning *v rather than v lets one template fill both plain integers and optionals; an
  // optional then counts as given and takes precedence over the style's value.
  field = *v;
  return {};
}

// With 66.7, stored as 66700, an odd step falls 2 * 66700 / 100000 = 1.334 steps after the even
// one before it. 50 gives exactly 1, and 75 gives 1.5, still ahead of the next even step.
std::string set_swing(options& o, const given& g) {
  return set_milli(o.swing_milli, g, 50'000, 75'000, "50 (straight) to 75");
}
// Thousandths of a millisecond are microseconds, so "4" goes into humanize_us as 4000 without
// conversion.
std::string set_humanize(options& o, const given& g) {
  return set_milli(o.humanize_us, g, 0, 30'000, "0 to 30 ms");
}
// A factor, not the chance itself: a ghost digit of 3 with the default 300 plays 300 * 300 / 1000
// = 90 times in a thousand.
std::string set_ghosts(options& o, const given& g) {
  return set_milli(o.ghosts_milli, g, 0, 1'000, "0 to 1");
}
std::string set_fills(options& o, const given& g) { return set_milli(o.fills_milli, g, 0, 1'000, "0 to 1"); }

using score::with_value;

}  // namespace

// The row count is part of the type and is repeated in the header's declaration, so adding an
// option changes both.
const std::array<score::option_row<options>, 8> option_rows = {
    with_value<options>("--style", set_style,
                        {"--style NAME", "the style, one of those --list-styles lists (default rock)"}),
    with_value<options>("--seed", set_seed,
                        {"--seed N",
                         "0 to 18446744073709551615 (default 0): the same seed and\n"
                         "options give the same script, byte for byte"}),
    with_value<options>("--bars", set_bars,
                        {"--bars N",
                         "1 to 16 bars, within the 10-second buffer (default 4, or\n"
                         "as many as fit)"}),
    with_value<options>("--bpm", set_bpm,
                        {"--bpm N",
                         "beats a minute, 40 to 300 (default the style's), or LO-HI:\n"
                         "a tempo the seed picks from that range"}),
    with_value<options>("--swing", set_swing,
                        {"--swing PERCENT",
                         "where an offbeat falls within its pair of steps, 50\n"
                         "(straight) to 75; default the style's (triplet styles keep\n"
                         "their own)"}),
    with_value<options>("--humanize", set_humanize,
                        {"--humanize MS",
                         "each hit moved by up to MS ms either way, 0 to 30, and made\n"
                         "up to 10% softer (default 4; 0 keeps the grid)"}),
    with_value<options>("--ghosts", set_ghosts,
                        {"--ghosts P",
                         "the chance of the style's soft snare ghost notes, 0 to 1\n"
                         "(default 0.3)"}),
    with_value<options>("--fills", set_fills,
                        {"--fills P",
                         "the chance of a snare fill ending each phrase of 4 bars and\n"
                         "the last bar, 0 to 1 (default 0.5)"}),
};

// Each setter judges its own value alone, so options can be set in any order. Whether the bars fit
// at the slowest tempo depends on several of them together: call too_long once all are set, and
// before generate.
std::string set_option(options& o, std::string_view name, std::string_view value, std::string_view spelled) {
  return score::set_by_name(option_rows, 0, o, name, value, spelled);
}

std::string style_list() {
  std::size_t width = 0;
  for (const style& s : styles) {
    width = std::max(width, s.name.size());
  }
  std::string out;
  for (const style& s : styles) {
    std::string name(s.name);
    // width is the longest name's length, so resize only ever pads. With "drum-and-bass" at 13
    // characters, descriptions start after 15 columns, and "rock" gets 11 spaces.
    name.resize(width + 2, ' ');
    out += name + std::string(s.description) + "\n";
  }
  return out;
}

}  // namespace groove
