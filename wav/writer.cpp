#include "wav/writer.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "synth/buffer.h"
#include "synth/hold.h"

namespace wav {

int fd = -1;

namespace {

constexpr std::uint32_t pcm_format = 1;
constexpr std::uint32_t channels = 1;
constexpr std::uint32_t bytes_per_frame = 2;  // one 16-bit channel
constexpr std::uint32_t bits_per_sample = 16;
constexpr std::uint32_t fmt_block_size = 16;

// The header initwav made for fd, written by writewav together with the
// samples in one system call.
std::array<std::uint8_t, header_size> pending_header;
bool header_pending = false;

// Samples of the block of zeros written for the part of the output no voice
// has reached: 64 KiB.
constexpr std::size_t zeros_samples = 32768;

// The sample count the header and the data describe: steps kept within the
// buffer, so a file never claims more samples than it holds.
std::int32_t sample_count() { return std::clamp(synth::steps, 0, synth::capacity); }

void put_tag(std::uint8_t* dst, const char (&tag)[5]) { std::copy_n(tag, 4, dst); }

// Stores the n samples at src little-endian at dst, which may be src's own
// bytes (the samples are then put in file order in place).
void store_le(std::uint8_t* dst, const std::int16_t* src, std::size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    if (static_cast<const void*>(dst) != static_cast<const void*>(src)) {
      std::memcpy(dst, src, 2 * n);
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      iwrite(dst + 2 * i, static_cast<std::uint16_t>(src[i]), 2);
    }
  }
}

// The window's samples in file order, in place.
std::uint8_t* in_file_order(std::int16_t* s, std::size_t n) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(s);
  store_le(bytes, s, n);
  return bytes;
}

// Writes the n bytes at p at offset `at` of the file, resuming after
// interrupted and partial writes.
bool write_at(int out_fd, const std::uint8_t* p, std::size_t n, off_t at) {
  while (n > 0) {
    const ssize_t w = ::pwrite(out_fd, p, n, at);
    if (w < 0 && errno == EINTR) {
      continue;
    }
    if (w <= 0) {
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
    at += w;
  }
  return true;
}

// The output's samples 0 .. count-1 rendered a window at a time from the
// voices held back (synth/hold.h), after the n_head bytes of head. Into a
// regular file each window is written at its own offset as soon as it is
// finished, so that several threads can render and write windows at once;
// anything else (a pipe, a terminal, a file open for appending) gets the
// windows in order.
bool write_windows(int out_fd, const std::uint8_t* head, std::size_t n_head, std::size_t count) {
  struct stat st {};
  const off_t base = ::lseek(out_fd, 0, SEEK_CUR);
  // In append mode Linux puts every positioned write at the end.
  const int flags = ::fcntl(out_fd, F_GETFL);
  const bool positioned =
      base >= 0 && flags >= 0 && (flags & O_APPEND) == 0 && ::fstat(out_fd, &st) == 0 && S_ISREG(st.st_mode);
  const auto n_count = static_cast<std::int64_t>(count);
  if (positioned) {
    const off_t samples_at = base + static_cast<off_t>(n_head);
    return write_at(out_fd, head, n_head, base) &&
           synth::render_windows(n_count, true, [&](std::int64_t first, std::int16_t* s, std::size_t n) {
             return write_at(out_fd, in_file_order(s, n), 2 * n, samples_at + 2 * first);
           });
  }
  const bool ok = synth::render_windows(n_count, false, [&](std::int64_t, std::int16_t* s, std::size_t n) {
    std::array<iovec, 2> iov = {{{const_cast<std::uint8_t*>(head), n_head}, {in_file_order(s, n), 2 * n}}};
    n_head = 0;
    return write_all(out_fd, iov.data(), iov.size());
  });
  // An output of no samples still gets its header.
  if (ok && n_head > 0) {
    std::array<iovec, 1> iov = {{{const_cast<std::uint8_t*>(head), n_head}}};
    return write_all(out_fd, iov.data(), iov.size());
  }
  return ok;
}

// The output's samples 0 .. count-1 as they go into the file, written after
// the n_head bytes of head (which may be none).
bool write_samples(int out_fd, const std::uint8_t* head, std::size_t n_head, std::size_t count) {
  // Held voices are rendered as they are written; where the host's byte
  // order is not the file's, the samples are put in file order a window at
  // a time on the same path.
  if (synth::holding() || std::endian::native != std::endian::little) {
    return write_windows(out_fd, head, n_head, count);
  }
  // The buffer's bytes already are the file's: header and samples in one
  // call. Samples no voice has reached are zero; they come from one small
  // block of zeros, so the pages of the buffer behind them are never
  // touched.
  static const std::array<std::uint8_t, 2 * zeros_samples> zeros{};
  const std::size_t written = std::min(count, static_cast<std::size_t>(std::max(synth::written_end, 0)));
  std::array<iovec, 2 + (synth::capacity + zeros_samples - 1) / zeros_samples> iov{};
  std::size_t n = 0;
  iov[n++] = {const_cast<std::uint8_t*>(head), n_head};
  iov[n++] = {synth::os.data(), 2 * written};
  for (std::size_t first = written; first < count; first += zeros_samples) {
    iov[n++] = {const_cast<std::uint8_t*>(zeros.data()), 2 * std::min(zeros_samples, count - first)};
  }
  return write_all(out_fd, iov.data(), n);
}

}  // namespace

std::size_t advance(iovec* iov, std::size_t n, std::size_t done) {
  std::size_t skip = 0;
  while (skip < n && done >= iov[skip].iov_len) {
    done -= iov[skip].iov_len;
    ++skip;
  }
  if (skip < n) {
    iov[skip].iov_base = static_cast<std::uint8_t*>(iov[skip].iov_base) + done;
    iov[skip].iov_len -= done;
  }
  return skip;
}

bool write_all(int out_fd, iovec* iov, std::size_t n) {
  // Empty parts in front would make a finished write look unfinished.
  std::size_t first = advance(iov, n, 0);
  while (first < n) {
    const auto parts = static_cast<int>(std::min<std::size_t>(n - first, IOV_MAX));
    const ssize_t w = ::writev(out_fd, iov + first, parts);
    if (w < 0 && errno == EINTR) {
      continue;
    }
    if (w <= 0) {
      return false;  // an error, or a device that takes no more bytes
    }
    first += advance(iov + first, n - first, static_cast<std::size_t>(w));
  }
  return true;
}

void iwrite(std::uint8_t* dst, std::uint32_t n, int l) {
  for (int i = 0; i < l; ++i) {
    dst[i] = static_cast<std::uint8_t>(n >> (8 * i));
  }
}

std::array<std::uint8_t, header_size> header(std::int32_t count) {
  const auto data_size = static_cast<std::uint32_t>(count) * bytes_per_frame;
  std::array<std::uint8_t, header_size> h{};
  put_tag(&h[0], "RIFF");
  iwrite(&h[4], 36 + data_size, 4);  // "WAVE" + fmt chunk (24) + data chunk header (8)
  put_tag(&h[8], "WAVE");
  put_tag(&h[12], "fmt ");
  iwrite(&h[16], fmt_block_size, 4);
  iwrite(&h[20], pcm_format, 2);
  iwrite(&h[22], channels, 2);
  iwrite(&h[24], synth::sample_rate, 4);
  iwrite(&h[28], synth::sample_rate * bytes_per_frame, 4);  // bytes per second
  iwrite(&h[32], bytes_per_frame, 2);
  iwrite(&h[34], bits_per_sample, 2);
  put_tag(&h[36], "data");
  iwrite(&h[40], data_size, 4);
  return h;
}

int initwav(const char* path) {
  // New files get 0666 less the user's umask, like any file a shell creates.
  fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    return -1;
  }
  // The header goes out with the samples: one system call for the file.
  pending_header = header(sample_count());
  header_pending = true;
  return 0;
}

int writewav(int out_fd) {
  const bool with_header = header_pending && out_fd == fd;
  header_pending = false;
  bool ok = write_samples(out_fd, pending_header.data(), with_header ? header_size : 0,
                          static_cast<std::size_t>(sample_count()));
  if (::close(out_fd) != 0) {
    ok = false;
  }
  if (out_fd == fd) {
    fd = -1;
  }
  return ok ? 0 : -1;
}

std::vector<std::uint8_t> wav_bytes() {
  const std::int32_t count = sample_count();
  std::vector<std::uint8_t> bytes(header_size + 2 * static_cast<std::size_t>(count));
  const auto h = header(count);
  std::copy(h.begin(), h.end(), bytes.begin());
  std::uint8_t* samples = bytes.data() + header_size;
  if (synth::holding()) {
    synth::render_windows(count, false, [&](std::int64_t first, std::int16_t* s, std::size_t n) {
      store_le(samples + 2 * first, s, n);
      return true;
    });
  } else {
    store_le(samples, synth::os.data(), static_cast<std::size_t>(count));
  }
  return bytes;
}

}  // namespace wav
