// The WAV file writer: a canonical 44-byte RIFF/WAVE header for mono 16-bit
// PCM at 44,100 samples per second, then the first steps samples of os.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wav {

inline constexpr std::size_t header_size = 44;

// Descriptor of the open output file; -1 when none is open.
extern int fd;

// Stores the l lowest bytes of n at dst, least significant first (l is 2 or 4).
void iwrite(std::uint8_t* dst, std::uint32_t n, int l);

// The header for a file of sample_count samples.
std::array<std::uint8_t, header_size> header(std::int32_t sample_count);

// Opens (creating or truncating) the file at path for writing and writes the
// header for the current steps. Returns 0, or -1 when the file cannot be
// opened or created (then nothing is written). A failure to write the header
// is reported by writewav.
int initwav(const char* path);

// Writes os[0] .. os[steps-1] and closes the file. Returns 0, or -1 when any
// write since initwav, or the close, failed.
int writewav(int out_fd);

// The whole file in memory: header and samples, as initwav and writewav would
// write it.
std::vector<std::uint8_t> wav_bytes();

}  // namespace wav
