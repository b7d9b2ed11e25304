#include "wav/writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "synth/buffer.h"

namespace wav {

int fd = -1;

namespace {

// Set when the header could not be written; writewav then reports failure.
bool header_failed = false;

constexpr std::uint32_t pcm_format = 1;
constexpr std::uint32_t channels = 1;
constexpr std::uint32_t bytes_per_frame = 2;  // one 16-bit channel
constexpr std::uint32_t bits_per_sample = 16;
constexpr std::uint32_t fmt_block_size = 16;

// Samples written per write call: 64 KiB of output at a time.
constexpr std::size_t chunk_samples = 32768;

// The sample count the header and the data describe: steps kept within the
// buffer, so a file never claims more samples than it holds.
std::int32_t sample_count() { return std::clamp(synth::steps, 0, synth::capacity); }

void put_tag(std::uint8_t* dst, const char (&tag)[5]) { std::copy_n(tag, 4, dst); }

// Writes all n bytes, resuming after interrupted and partial writes.
bool write_all(int out_fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(out_fd, p, n);
    if (w < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Stores samples os[first] .. os[first+count-1] little-endian at dst.
void put_samples(std::uint8_t* dst, std::size_t first, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    iwrite(dst + 2 * i, static_cast<std::uint16_t>(synth::os[first + i]), 2);
  }
}

}  // namespace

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
  const auto h = header(sample_count());
  header_failed = !write_all(fd, h.data(), h.size());
  return 0;
}

int writewav(int out_fd) {
  static std::array<std::uint8_t, 2 * chunk_samples> chunk;
  const auto total = static_cast<std::size_t>(sample_count());
  bool ok = !header_failed;
  header_failed = false;
  for (std::size_t first = 0; ok && first < total; first += chunk_samples) {
    const std::size_t count = std::min(chunk_samples, total - first);
    put_samples(chunk.data(), first, count);
    ok = write_all(out_fd, chunk.data(), 2 * count);
  }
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
  put_samples(bytes.data() + header_size, 0, static_cast<std::size_t>(count));
  return bytes;
}

}  // namespace wav
