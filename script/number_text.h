// Numbers as text where the standard library's <charconv> may lack its
// floating-point half (the libc++ of some WebAssembly toolchains has only the
// integer one): the one place that knows, so every front end prints and
// reads reals the same way on every build.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace script {

// The shortest decimal text that reads back as f, as std::to_chars(f) gives
// it: fixed or scientific notation, whichever is shorter (fixed on a tie).
std::string shortest_text(float f);

// The same text, built from printf's correctly rounded digits instead of
// std::to_chars; shortest_text uses it where <charconv> has no float
// conversions. Exposed so tests can hold it to std::to_chars.
std::string shortest_text_portable(float f);

// A whole argument as a decimal real: an optional minus sign, digits with at
// most one decimal point (at least one digit), an optional exponent. Nothing
// else (no white space, plus sign, hexadecimal, inf or nan).
std::optional<double> parse_real(std::string_view s);

}  // namespace script
