/*
 * Serves bytes from memory or a descriptor through one forward cursor. In memory the block is the
 * whole range, so refill has nothing to add; for a file, refill loads up to 65536 bytes at
 * offset_. Since offset_ counts consumed bytes, it must move together with p_.
 */
#include "score/source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace score {

std::int64_t byte_source::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (offset >= size_) {
    return 0;
  }
  const std::uint64_t n = std::min<std::uint64_t>(out.size(), size_ - offset);
  if (fd_ < 0) {
    std::copy_n(mem_.begin() + static_cast<std::ptrdiff_t>(offset), n, out.begin());
    return static_cast<std::int64_t>(n);
  }
  for (;;) {
    const ssize_t got = ::pread(fd_, out.data(), n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got == 0) {
      errno = EIO;  // the file shrank while it was read
      return -1;
    }
    return got;
  }
}

cursor::cursor(const byte_source& src, std::uint64_t begin, std::uint64_t end)
    : src_(src), offset_(begin), end_(std::min(end, src.size())) {
  // Clamped after end_, so remaining() cannot wrap below zero.
  offset_ = std::min(offset_, end_);
  if (src.in_memory()) {
    // Memory is read in place: the whole range is one block.
    p_ = src.memory().data() + offset_;
    e_ = src.memory().data() + end_;
  }
}

bool cursor::refill() {
  if (src_.in_memory() || failed_ || offset_ >= end_) {
    return false;
  }
  const std::uint64_t want = std::min<std::uint64_t>(block_.size(), end_ - offset_);
  const std::int64_t got = src_.read_at(offset_, std::span(block_.data(), want));
  if (got <= 0) {
    failed_ = true;
    errno_ = got < 0 ? errno : EIO;
    return false;
  }
  p_ = block_.data();
  e_ = block_.data() + got;
  return true;
}

bool cursor::skip(std::uint64_t n) {
  if (n > remaining()) {
    return false;
  }
  const auto in_block = static_cast<std::uint64_t>(e_ - p_);
  // With 10 bytes left in a file's block, skipping 100 empties the block and advances offset_ by
  // 100; the bytes between are not read.
  if (n <= in_block) {
    p_ += n;
  } else {
    // Past the block: the next read starts at the new offset.
    p_ = e_;
  }
  offset_ += n;
  return true;
}

std::span<const std::uint8_t> cursor::take_block() {
  if (p_ == e_ && !refill()) {
    return {};
  }
  // A file's span points into block_, so the next refill overwrites it.
  const std::span<const std::uint8_t> s(p_, e_);
  offset_ += s.size();
  p_ = e_;
  return s;
}

}  // namespace score
