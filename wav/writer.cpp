#include "wav/writer.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace wav {

namespace {

constexpr std::uint32_t pcm_format = 1;
constexpr std::uint32_t channels = 1;
constexpr std::uint32_t bytes_per_frame = 2;  // one 16-bit channel
constexpr std::uint32_t bits_per_sample = 16;
constexpr std::uint32_t fmt_block_size = 16;

// Samples of the block of zeros written for the part of the output no voice
// has reached (64 KiB), and of the chunks a big-endian host converts.
constexpr std::size_t chunk_samples = 32768;

void put_tag(std::uint8_t* dst, const char (&tag)[5]) { std::copy_n(tag, 4, dst); }

// Stores the n samples at src little-endian at dst.
void store_le(std::uint8_t* dst, const std::int16_t* src, std::size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(dst, src, 2 * n);
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      iwrite(dst + 2 * i, static_cast<std::uint16_t>(src[i]), 2);
    }
  }
}

// The header and samples 0 .. count-1 of os, in order.
bool write_file(const output& out, const synth::render_state& r, std::size_t count) {
  static constexpr std::array<std::uint8_t, 2 * chunk_samples> zeros{};
  auto* head = const_cast<std::uint8_t*>(out.pending.data());
  if constexpr (std::endian::native == std::endian::little) {
    // The buffer's bytes already are the file's: header and samples in one
    // call. Samples no voice has reached are zero; they come from one block
    // of zeros, so the pages of the buffer behind them are never touched.
    const std::size_t written = std::min(count, static_cast<std::size_t>(std::max(r.written_end, 0)));
    std::array<iovec, 2 + (synth::capacity + chunk_samples - 1) / chunk_samples> iov{};
    std::size_t n = 0;
    iov[n++] = {head, header_size};
    iov[n++] = {const_cast<std::int16_t*>(r.os.data()), 2 * written};
    for (std::size_t first = written; first < count; first += chunk_samples) {
      iov[n++] = {const_cast<std::uint8_t*>(zeros.data()), 2 * std::min(chunk_samples, count - first)};
    }
    return write_all(out.write, out.fd, iov.data(), n);
  } else {
    // The samples in file order a chunk at a time, the header with the first.
    std::array<std::uint8_t, 2 * chunk_samples> bytes;
    std::size_t n_head = header_size;
    std::size_t first = 0;
    do {
      const std::size_t n = std::min(chunk_samples, count - first);
      store_le(bytes.data(), r.os.data() + first, n);
      std::array<iovec, 2> iov = {{{head, n_head}, {bytes.data(), 2 * n}}};
      if (!write_all(out.write, out.fd, iov.data(), iov.size())) {
        return false;
      }
      n_head = 0;
      first += n;
    } while (first < count);
    return true;
  }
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

bool write_all(write_fn write, int fd, iovec* iov, std::size_t n) {
  // Empty parts in front would make a finished write look unfinished.
  std::size_t first = advance(iov, n, 0);
  while (first < n) {
    const auto parts = static_cast<int>(std::min<std::size_t>(n - first, IOV_MAX));
    const ssize_t w = write(fd, iov + first, parts);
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

int initwav(output& out, const char* path, const synth::render_state& r) {
  // New files get 0666 less the user's umask, like any file a shell creates.
  out.fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out.fd < 0) {
    return -1;
  }
  out.pending = header(sample_count(r));
  return 0;
}

int writewav(output& out, const synth::render_state& r) {
  bool ok = write_file(out, r, static_cast<std::size_t>(sample_count(r)));
  if (!ok) {
    // Whatever reached a regular file is taken away again; on a pipe or a
    // device this fails and changes nothing.
    (void)::ftruncate(out.fd, 0);
  }
  if (::close(out.fd) != 0) {
    ok = false;
  }
  out.fd = -1;
  return ok ? 0 : -1;
}

std::int32_t sample_count(const synth::render_state& r) { return std::clamp(r.steps, 0, synth::capacity); }

std::size_t file_size(const synth::render_state& r) {
  return header_size + 2 * static_cast<std::size_t>(sample_count(r));
}

void store_header(const synth::render_state& r, std::uint8_t* out) {
  const auto h = header(sample_count(r));
  std::copy(h.begin(), h.end(), out);
}

void store_file(const synth::render_state& r, std::uint8_t* out) {
  store_header(r, out);
  store_le(out + header_size, r.os.data(), static_cast<std::size_t>(sample_count(r)));
}

std::vector<std::uint8_t> wav_bytes(const synth::render_state& r) {
  std::vector<std::uint8_t> bytes(file_size(r));
  store_file(r, bytes.data());
  return bytes;
}

}  // namespace wav
