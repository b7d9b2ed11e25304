// The codes of drumwav-check's findings: one fixed kebab-case identifier per
// kind of finding, that a caller may match on where the message's wording
// may change. Each is defined here once, with what it means; docs/
// drumwav-check.1 lists them.
#pragma once

#include <array>
#include <string_view>

namespace check {

// Both views point at string literals, so a copy stays valid for the whole run. A new constant
// must also be entered in all_codes, whose size is written out: one entry too many fails to
// compile, while one too few leaves a blank entry at the end.
struct finding_code {
  std::string_view code;
  std::string_view meaning;
};

namespace codes {

// The bytes and lines of the script.
inline constexpr finding_code ctrl_z{"ctrl-z", "a Ctrl-Z byte ends the input: nothing after it is read"};
inline constexpr finding_code nul_byte{"nul-byte", "a NUL byte hides the rest of its line"};
inline constexpr finding_code long_line{"long-line",
                                        "the rest of a line longer than 16,383 characters, read as a line"};
// In heard_hits such a line ends the reading at once and drops the hits gathered before it,
// keeping only the line's number.
inline constexpr finding_code data_missing{"data-missing",
                                           "a line without a space: drumwav stops there and writes no file"};
inline constexpr finding_code few_numbers{"few-numbers", "a command with fewer than 3 numbers: skipped"};
inline constexpr finding_code empty_name{"empty-name", "a line that starts with a space: skipped"};
inline constexpr finding_code comment{"comment", "a line written as a comment, skipped for its name"};
inline constexpr finding_code unknown_name{"unknown-name", "a name that is no command: skipped"};
// With "0,8" the amplitude becomes 0, with "1,5" it becomes 1.
inline constexpr finding_code decimal_comma{
    "decimal-comma", "an amplitude written with a decimal comma, read up to the comma"};
inline constexpr finding_code trailing_text{"trailing-text", "text after the third number, ignored"};

// Voices that are not heard, or only in part.
inline constexpr finding_code no_samples{"no-samples", "a voice whose duration gives no samples"};
inline constexpr finding_code beyond_buffer{"beyond-buffer",
                                            "a voice that starts beyond the 10-second buffer"};
// The end is exclusive: in an output of 1000 samples the last position is 999, so a start at 1000
// is already outside. reach_of folds this case, beyond_buffer and before_start into
// reach::outside.
inline constexpr finding_code after_end{"after-end", "a voice that starts at or after the output's end"};
// A start of -500 with a length of 500 gives an end of 0, one past the last sample at -1, so
// nothing reaches position 0.
inline constexpr finding_code before_start{"before-start", "a voice that ends before the output begins"};
// Values past the end don't count: if the first non-zero value lies at 1000 in an output of 1000
// samples, the voice is silent.
inline constexpr finding_code silent{"silent", "a voice whose every value inside the output is 0"};
// In heard_hits a len clears just the voices that overlap its own output: a len of 1000 samples
// clears one starting at 900 but leaves one starting at 1200.
inline constexpr finding_code cleared{"cleared", "a voice that a later len clears"};
inline constexpr finding_code cut_at_start{"cut-at-start", "a voice whose start lies before the output"};
inline constexpr finding_code cut_at_end{"cut-at-end",
                                         "a voice cut by the output's end or the buffer's while it sounds"};

// The output's length.
inline constexpr finding_code len_clamped{"len-clamped", "a len beyond the 10-second buffer, clamped to it"};
inline constexpr finding_code len_negative{"len-negative", "a negative len, which counts as 0"};
inline constexpr finding_code len_zero{"len-zero", "the last len gives the file no samples"};
// The sample count starts at 0 and changes at a len line, so without one it stays 0.
inline constexpr finding_code no_len{"no-len", "no len line: the file holds no samples"};

// The mix.
inline constexpr finding_code wraps{"wraps", "samples that wrap around the 16-bit range, in one region"};
inline constexpr finding_code more_wraps{"more-wraps",
                                         "the regions of wrapped samples not listed one by one"};

}  // namespace codes

// Every code, in the order above.
inline constexpr std::array<finding_code, 24> all_codes = {
    codes::ctrl_z,     codes::nul_byte,      codes::long_line,    codes::data_missing,  codes::few_numbers,
    codes::empty_name, codes::comment,       codes::unknown_name, codes::decimal_comma, codes::trailing_text,
    codes::no_samples, codes::beyond_buffer, codes::after_end,    codes::before_start,  codes::silent,
    codes::cleared,    codes::cut_at_start,  codes::cut_at_end,   codes::len_clamped,   codes::len_negative,
    codes::len_zero,   codes::no_len,        codes::wraps,        codes::more_wraps,
};

}  // namespace check
