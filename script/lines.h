// Reading the command script: lines of text from a byte stream, and the three
// numbers that follow a command's name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace script {

// Splits a byte stream into script lines, identically on every platform:
// - a carriage return (13) is dropped wherever it stands;
// - the first Ctrl-Z (26) ends the input; what precedes it on its line is read
//   as a last line;
// - a line holds at most max_line bytes including its newline; the remainder
//   of a longer line is read as the next line;
// - a last line without a newline is still read.
// The stream is read in large blocks; memory use is fixed.
class line_reader {
 public:
  static constexpr std::size_t max_line = 16383;

  enum class status { line, end, error };

  constexpr explicit line_reader(int fd) : fd_(fd) {}
  explicit line_reader(std::span<const std::uint8_t> bytes) : mem_(bytes.data()), fill_(bytes.size()) {}

  // Reads the next line into the line buffer. error means the stream could
  // not be read (not its end).
  status next();

  // The line's text: its bytes up to its first NUL, or all of them (the
  // newline included, if the line has one).
  std::string_view text() const;
  // 1-based number of the line last read.
  std::int64_t line_number() const { return line_number_; }
  // Whether the line last read holds a NUL byte, which hides the rest of it.
  bool has_nul() const { return text().size() < len_; }
  // The number of the line on which a Ctrl-Z byte ended the input, 0 if none
  // did (yet). The line may be empty: a Ctrl-Z at the start of a line.
  std::int64_t ctrl_z_line() const { return ctrl_z_line_; }
  // Whether any bytes follow the Ctrl-Z that ended the input. Reads on past
  // it, so only a caller that reports on the input (not the renderer) asks.
  bool bytes_after_ctrl_z();

 private:
  bool refill();

  int fd_ = -1;
  const std::uint8_t* mem_ = nullptr;
  std::size_t pos_ = 0;
  std::size_t fill_ = 0;
  bool at_end_ = false;
  bool failed_ = false;
  std::int64_t line_number_ = 0;
  std::int64_t ctrl_z_line_ = 0;
  std::size_t len_ = 0;
  std::array<char, max_line + 1> b_{};       // the line and its terminating zero
  std::array<std::uint8_t, 65536> block_{};  // one read from fd_
};

// The numbers read from the text after a command's name, as "%f %f %f" reads
// them: up to three decimal reals in single precision.
struct numbers {
  std::array<float, 3> v{};
  int count = 0;
  // Offset in the text where the reading stopped: after the third number,
  // or at the character where the next number was expected.
  std::size_t stop = 0;
};

// The white space between numbers (9 to 13, 32) and the digits of the number
// grammar below; drumwav-check's reading of a line uses the same.
constexpr bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads up to three numbers. Each is white space (9 to 13, 32) then an
// optional sign, digits with at most one decimal point (at least one digit),
// and an optional exponent: e or E, an optional sign, at least one digit.
// Each converts to the nearest single-precision value; magnitudes beyond the
// single range become infinities. Words such as inf or nan and hexadecimal
// forms are no numbers. Without convert, the numbers are only found (count
// and stop as with it) and their values left 0.
numbers read_numbers(std::string_view text, bool convert = true);

// A script line split at its first space.
struct split {
  enum class kind {
    empty,     // first character a newline
    no_space,  // holds no space
    named,     // a name (possibly empty) and the text after the space
  };
  kind what = kind::empty;
  std::string_view name;  // text before the first space
  std::string_view rest;  // text after it
};

split split_line(std::string_view text);

}  // namespace script
