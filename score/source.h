// Bytes to read: a span in memory or a file read in blocks at any offset, so
// that a reader can pass over a large file twice in fixed memory.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace score {

class byte_source {
 public:
  explicit byte_source(std::span<const std::uint8_t> bytes) : mem_(bytes), size_(bytes.size()) {}
  // A descriptor open for pread, holding size bytes.
  byte_source(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

  std::uint64_t size() const { return size_; }
  bool in_memory() const { return fd_ < 0; }
  std::span<const std::uint8_t> memory() const { return mem_; }
  // Reads up to out.size() bytes at offset; the count, or -1 with errno set.
  std::int64_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;

 private:
  std::span<const std::uint8_t> mem_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// A forward cursor over [begin, end) of a source that refuses to read past
// its end. A failed read of the file sets failed() and reads as the end.
class cursor {
 public:
  cursor(const byte_source& src, std::uint64_t begin, std::uint64_t end);

  std::uint64_t offset() const { return offset_; }
  std::uint64_t remaining() const { return end_ - offset_; }
  bool failed() const { return failed_; }
  int error_number() const { return errno_; }

  // The next byte; false at the end.
  bool next(std::uint8_t& b) {
    if (p_ == e_ && !refill()) {
      return false;
    }
    b = *p_++;
    ++offset_;
    return true;
  }
  // Skips n bytes; false (and nothing skipped) if fewer remain.
  bool skip(std::uint64_t n);
  // The bytes from here to the end of the current block (at least one
  // unless at the end), consumed.
  std::span<const std::uint8_t> take_block();
  // Gives back the last k bytes of what take_block returned.
  void unread(std::size_t k) {
    p_ -= k;
    offset_ -= k;
  }

 private:
  bool refill();

  const byte_source& src_;
  std::uint64_t offset_;
  std::uint64_t end_;
  const std::uint8_t* p_ = nullptr;
  const std::uint8_t* e_ = nullptr;
  bool failed_ = false;
  int errno_ = 0;
  std::array<std::uint8_t, 65536> block_{};
};

}  // namespace score
