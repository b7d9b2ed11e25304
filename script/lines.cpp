#include "script/lines.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace script {

namespace {

constexpr char carriage_return = 13;
constexpr char ctrl_z = 26;  // ends the input

// Length of the number at the start of s, 0 when none stands there.
std::size_t number_length(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    ++i;
  }
  std::size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) {
    ++i;
    ++digits;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) {
      ++i;
      ++digits;
    }
  }
  if (digits == 0) {
    return 0;
  }
  // An exponent counts only if a digit follows its letter and optional sign.
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
      ++j;
    }
    if (j < s.size() && is_digit(s[j])) {
      while (j < s.size() && is_digit(s[j])) {
        ++j;
      }
      i = j;
    }
  }
  return i;
}

}  // namespace

bool line_reader::refill() {
  if (mem_ != nullptr || fd_ < 0) {
    return false;
  }
  for (;;) {
    const ssize_t got = ::read(fd_, block_.data(), block_.size());
    if (got > 0) {
      pos_ = 0;
      fill_ = static_cast<std::size_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) {
      continue;
    }
    // A non-blocking descriptor with nothing to read yet (a pipe whose writer
    // is slow) is not a read error: wait until it has data or reaches its end.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLIN, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    if (got < 0) {
      failed_ = true;
    }
    return false;
  }
}

line_reader::status line_reader::next() {
  len_ = 0;
  while (!at_end_ && len_ < max_line) {
    if (pos_ == fill_ && !refill()) {
      at_end_ = true;
      break;
    }
    // Copy the run of ordinary bytes at once, up to the room left in the line.
    const std::uint8_t* src = (mem_ != nullptr ? mem_ : block_.data()) + pos_;
    const std::size_t room = std::min(fill_ - pos_, max_line - len_);
    std::size_t n = 0;
    while (n < room && src[n] != '\n' && src[n] != carriage_return && src[n] != ctrl_z) {
      ++n;
    }
    std::memcpy(b_.data() + len_, src, n);
    len_ += n;
    pos_ += n;
    if (n == room) {
      continue;  // the block is used up, or the line is full
    }
    const char c = static_cast<char>(src[n]);
    ++pos_;
    if (c == carriage_return) {
      continue;
    }
    if (c == ctrl_z) {
      at_end_ = true;
      ctrl_z_line_ = line_number_ + 1;
      break;
    }
    b_[len_++] = c;  // the newline
    break;
  }
  if (failed_) {
    return status::error;
  }
  if (len_ == 0) {
    return status::end;
  }
  b_[len_] = '\0';
  ++line_number_;
  return status::line;
}

bool line_reader::bytes_after_ctrl_z() {
  if (ctrl_z_line_ == 0) {
    return false;
  }
  return pos_ < fill_ || refill();
}

std::string_view line_reader::text() const {
  const std::string_view all(b_.data(), len_);
  return all.substr(0, all.find('\0'));
}

namespace {

// The single-precision value of the n-character number at the start of s.
// strtof wants it zero-terminated, and must see no more of the line than the
// number: it would read on into a hexadecimal form or a word the grammar
// does not take (0x10, 1e). Numbers of more than a few dozen characters are
// rare; they get a buffer of a whole line's size, on the stack of a call of
// their own.
[[gnu::noinline]] float convert_long(std::string_view s, std::size_t n) {
  std::array<char, line_reader::max_line + 1> token;
  s.copy(token.data(), n);
  token[n] = '\0';
  return std::strtof(token.data(), nullptr);
}

// The powers of ten single precision holds exactly: 10^10 = 2^10 * 5^10, and
// 5^10 < 2^24.
constexpr std::array<float, 11> exact_tens = {1e0F, 1e1F, 1e2F, 1e3F, 1e4F, 1e5F,
                                              1e6F, 1e7F, 1e8F, 1e9F, 1e10F};

// The n-character number at the start of s (n from number_length) converted
// without strtof, when its digits make an integer m below 2^24 and its decimal
// exponent e lies within +-10, as nearly every script's numbers do (500,
// 0.9, 1e3). Then m and 10^|e| are both exact in single precision, so a
// single IEEE multiplication or division rounds m * 10^e once, to the
// nearest, which is the value strtof gives. False for any other number.
bool convert_exact(std::string_view s, std::size_t n, float& out) {
  constexpr std::uint32_t exact_below = 1U << 24;
  std::size_t i = 0;
  const bool negative = s[0] == '-';
  if (s[0] == '+' || s[0] == '-') {
    ++i;
  }
  std::uint32_t m = 0;
  int e = 0;
  bool point = false;
  for (; i < n && (is_digit(s[i]) || (s[i] == '.' && !point)); ++i) {
    if (s[i] == '.') {
      point = true;
      continue;
    }
    m = m * 10 + static_cast<std::uint32_t>(s[i] - '0');
    if (m >= exact_below) {
      return false;
    }
    e -= point ? 1 : 0;
  }
  if (i < n) {  // the exponent: e or E, an optional sign, digits
    ++i;
    const bool down = s[i] == '-';
    i += s[i] == '+' || s[i] == '-' ? 1 : 0;
    int x = 0;
    for (; i < n; ++i) {
      x = std::min(x * 10 + (s[i] - '0'), 1000);  // far beyond the range either way
    }
    e += down ? -x : x;
  }
  if (e < -10 || e > 10) {
    return false;
  }
  const auto f = static_cast<float>(m);
  const float v =
      e >= 0 ? f * exact_tens[static_cast<std::size_t>(e)] : f / exact_tens[static_cast<std::size_t>(-e)];
  out = negative ? -v : v;
  return true;
}

float convert(std::string_view s, std::size_t n) {
  float exact = 0;
  if (convert_exact(s, n, exact)) {
    return exact;
  }
  std::array<char, 64> token;
  if (n >= token.size()) {
    return convert_long(s, n);
  }
  s.copy(token.data(), n);
  token[n] = '\0';
  return std::strtof(token.data(), nullptr);
}

}  // namespace

numbers read_numbers(std::string_view text, bool convert_them) {
  numbers out;
  std::size_t i = 0;
  while (out.count < 3) {
    while (i < text.size() && is_space(text[i])) {
      ++i;
    }
    const std::size_t n = number_length(text.substr(i));
    if (n == 0 || n > line_reader::max_line) {
      break;
    }
    if (convert_them) {
      out.v[out.count] = convert(text.substr(i), n);
    }
    ++out.count;
    i += n;
  }
  out.stop = i;
  return out;
}

split split_line(std::string_view text) {
  split l;
  if (!text.empty() && text[0] == '\n') {
    return l;
  }
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) {
    l.what = split::kind::no_space;
    return l;
  }
  l.what = split::kind::named;
  l.name = text.substr(0, space);
  l.rest = text.substr(space + 1);
  return l;
}

}  // namespace script
