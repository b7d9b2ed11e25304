// The WAV file writer: a canonical 44-byte RIFF/WAVE header for mono 16-bit
// PCM at 44,100 samples per second, then the first steps samples of the mix:
// os, with the voices held back (synth/hold.h) rendered into it as the file
// is written.
#pragma once

#include <sys/uio.h>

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
// opened or created (then nothing is written). The header is held back and
// written by writewav in the same system call as the samples.
int initwav(const char* path);

// Writes the header initwav made (when out_fd is fd) and samples 0 ..
// steps-1 of the mix, then closes the file. Held voices are rendered a window
// at a time as they are written, into a regular file on several threads at
// once (each window at its own offset). Returns 0, or -1 when a write or the
// close failed.
int writewav(int out_fd);

// Writes the n parts of iov in order, in as few writev calls as the kernel
// allows, resuming after interrupted and partial writes. Changes iov. Returns
// false when a write fails.
bool write_all(int out_fd, iovec* iov, std::size_t n);

// Drops the first done bytes of the n parts of iov after a partial write:
// returns the number of parts now wholly written and moves the start of the
// first part not wholly written past its written bytes. Parts of length zero
// in front count as written.
std::size_t advance(iovec* iov, std::size_t n, std::size_t done);

// The whole file in memory: header and samples, as initwav and writewav would
// write it (held voices rendered in, on this thread).
std::vector<std::uint8_t> wav_bytes();

}  // namespace wav
