// The WAV file writer: a canonical 44-byte RIFF/WAVE header for mono 16-bit
// PCM at 44,100 samples per second, then the first steps samples of a
// render's buffer os, written front to back in one pass, the same way to a
// file, a pipe or a device. wav/ includes synth/ and the standard library.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "synth/state.h"

namespace wav {

inline constexpr std::size_t header_size = 44;

// Stores the l lowest bytes of n at dst, least significant first (l is 2 or 4).
void iwrite(std::uint8_t* dst, std::uint32_t n, int l);

// The header for a file of sample_count samples.
std::array<std::uint8_t, header_size> header(std::int32_t sample_count);

// How the writer hands bytes to the system: writev, unless a test puts a
// failing one in its place.
using write_fn = ssize_t (*)(int fd, const iovec* iov, int count);

// The output file of a run: its descriptor, and the header that initwav made
// and writewav sends with the first samples.
struct output {
  int fd = -1;  // -1 when no file is open
  std::array<std::uint8_t, header_size> pending{};
  write_fn write = ::writev;
};

// Opens (creating or truncating) the file at path for writing and makes the
// header for r's steps. Returns 0, or -1 when the file cannot be opened or
// created (then nothing is written). The header is held back and written by
// writewav in the same system call as the first samples.
int initwav(output& out, const char* path, const synth::render_state& r);

// Writes the header and samples 0 .. steps-1 of r's buffer, in order, then
// closes the file. Returns 0, or -1 when a write or the close failed: the file
// is then cut to zero bytes first (where it is a regular file; a pipe or a
// device refuses and keeps what it took), so that no file whose header
// promises samples it does not hold is left to be mistaken for a result.
int writewav(output& out, const synth::render_state& r);

// Writes the n parts of iov in order with `write`, in as few calls as the
// kernel allows, resuming after interrupted and partial writes. Changes iov.
// Returns false when a write fails.
bool write_all(write_fn write, int fd, iovec* iov, std::size_t n);

// Drops the first done bytes of the n parts of iov after a partial write:
// returns the number of parts now wholly written and moves the start of the
// first part not wholly written past its written bytes. Parts of length zero
// in front count as written.
std::size_t advance(iovec* iov, std::size_t n, std::size_t done);

// The samples the file of r holds: steps kept within the buffer, so a file
// never claims more samples than it holds.
std::int32_t sample_count(const synth::render_state& r);

// The size of r's whole file in bytes: the header and its samples.
std::size_t file_size(const synth::render_state& r);

// Stores r's whole file, header and samples, as initwav and writewav would
// write it, at out, which holds file_size(r) bytes.
void store_file(const synth::render_state& r, std::uint8_t* out);

// The file's first header_size bytes alone, at out.
void store_header(const synth::render_state& r, std::uint8_t* out);

// The whole file in memory.
std::vector<std::uint8_t> wav_bytes(const synth::render_state& r);

}  // namespace wav
