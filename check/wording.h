// How drumwav-check words its messages: numbers, times, names and lists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "synth/constants.h"

namespace check::wording {

using synth::half_range;
using synth::samples_per_ms;

// s without its final newline, if it has one.
std::string_view without_newline(std::string_view s);

// s without white space at either end.
std::string_view trimmed(std::string_view s);

// A name or a piece of a line in double quotes, with control bytes escaped,
// cut after max_chars characters.
std::string quoted(std::string_view s, std::size_t max_chars = 40);

// A number as the script gave it, to six significant digits.
std::string number(float v);

// A sample count or index as milliseconds, to a tenth, without a trailing
// ".0"; a few samples to a hundredth.
std::string ms(std::int64_t samples);

// v with at most two decimals, trailing zeros dropped: 125, 176.47, 86.2.
std::string two_decimals(double v);

// The peak level in dBFS ("peak -5.8 dBFS"), or "silent".
std::string peak_level(std::int64_t peak);

// "1 sample" or "2 samples".
std::string plural(std::int64_t n, const char* one, const char* many);

// "2", "2 and 3", "2, 3 and 4"; with `more` lines not named, "2, 3, 4, ...
// and 7 more".
std::string list_lines(const std::vector<std::int64_t>& lines, std::int64_t more = 0);

}  // namespace check::wording
