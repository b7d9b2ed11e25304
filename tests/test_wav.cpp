#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"
#include "synth/state.h"
#include "test_state.h"
#include "wav/writer.h"

namespace {

using testing_support::read_file;
using testing_support::temp_dir;

std::vector<std::uint8_t> header_bytes(std::uint32_t data_size) {
  std::vector<std::uint8_t> h = {'R',  'I', 'F', 'F', 0,  0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                                 ' ',  16,  0,   0,   0,  1, 0,   1,   0,   0x44, 0xAC, 0,   0,   0x88, 0x58,
                                 0x01, 0,   2,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
  for (int i = 0; i < 4; ++i) {
    h[4 + i] = static_cast<std::uint8_t>((36 + data_size) >> (8 * i));
    h[40 + i] = static_cast<std::uint8_t>(data_size >> (8 * i));
  }
  return h;
}

TEST(WavHeader, CanonicalFields) {
  for (std::int32_t steps : {0, 1, 88200, 441000}) {
    const auto h = wav::header(steps);
    EXPECT_EQ(std::vector<std::uint8_t>(h.begin(), h.end()),
              header_bytes(2 * static_cast<std::uint32_t>(steps)))
        << "steps " << steps;
  }
}

TEST(WavWriter, WritesHeaderAndSamplesLittleEndian) {
  synth::reset(rs());
  rs().steps = 4;
  // Mixed into a cleared buffer, each value lands as it is.
  synth::mix(rs(), 0, -1);
  synth::mix(rs(), 1, 256);
  synth::mix(rs(), 2, -32768);
  synth::mix(rs(), 3, 32767);
  synth::mix(rs(), 4, 99);  // beyond steps: not written
  temp_dir dir;
  const std::string path = dir.file("out.wav");
  wav::output out;
  ASSERT_EQ(wav::initwav(out, path.c_str(), rs()), 0);
  ASSERT_EQ(wav::writewav(out, rs()), 0);
  std::vector<std::uint8_t> expected = header_bytes(8);
  for (std::uint8_t b : {0xFF, 0xFF, 0x00, 0x01, 0x00, 0x80, 0xFF, 0x7F}) {
    expected.push_back(b);
  }
  EXPECT_EQ(read_file(path), expected);
  EXPECT_EQ(wav::wav_bytes(rs()), expected);
  synth::reset(rs());
}

TEST(WavWriter, ReplacesAnExistingLongerFile) {
  synth::reset(rs());
  temp_dir dir;
  const std::string path = dir.file("out.wav");
  testing_support::write_file(path, std::string(100000, 'x'));
  wav::output out;
  ASSERT_EQ(wav::initwav(out, path.c_str(), rs()), 0);
  ASSERT_EQ(wav::writewav(out, rs()), 0);
  EXPECT_EQ(read_file(path), header_bytes(0));
}

TEST(WavWriter, LargeOutputMatchesBufferAcrossChunks) {
  synth::reset(rs());
  rs().steps = synth::capacity;
  for (std::int32_t i = 0; i < synth::capacity; ++i) {
    synth::mix(rs(), i, static_cast<std::int16_t>(std::int64_t{i} * 7919));
  }
  temp_dir dir;
  const std::string path = dir.file("out.wav");
  wav::output out;
  ASSERT_EQ(wav::initwav(out, path.c_str(), rs()), 0);
  ASSERT_EQ(wav::writewav(out, rs()), 0);
  const auto bytes = read_file(path);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, wav::wav_bytes(rs()));
  EXPECT_EQ(testing_support::samples_of(*bytes), std::vector<std::int16_t>(rs().os.begin(), rs().os.end()));
  synth::reset(rs());
}

TEST(WavWriter, ReportsOpenAndWriteFailures) {
  synth::reset(rs());
  temp_dir dir;
  wav::output out;
  EXPECT_EQ(wav::initwav(out, dir.file("missing/out.wav").c_str(), rs()), -1);
  EXPECT_EQ(wav::initwav(out, dir.path().c_str(), rs()), -1);
  rs().steps = 1000;
  ASSERT_EQ(wav::initwav(out, "/dev/full", rs()), 0);
  EXPECT_EQ(wav::writewav(out, rs()), -1);
  synth::reset(rs());
}

// A sink that takes `room` more bytes (writing them to the file for real, in
// pieces of at most `piece` bytes) and then fails as a full disk does.
struct failing_sink {
  static inline std::size_t room = 0;
  static inline std::size_t piece = 0;
  static ssize_t write(int fd, const iovec* iov, int count) {
    if (room == 0) {
      errno = ENOSPC;
      return -1;
    }
    const std::size_t n = std::min({iov[0].iov_len, room, piece});
    if (count == 0 || n == 0) {
      return 0;
    }
    const ssize_t w = ::write(fd, iov[0].iov_base, n);
    room -= static_cast<std::size_t>(std::max<ssize_t>(w, 0));
    return w;
  }
};

// A write that fails anywhere in the file leaves no file behind that looks
// whole: the writer reports the failure and cuts the file to zero bytes, the
// header and the samples that did go out included.
TEST(WavWriter, AFailedWriteLeavesAnEmptyFile) {
  struct fail_case {
    const char* what;
    std::size_t room;   // bytes that reach the file before the failure
    std::size_t piece;  // the most one write takes
  };
  const fail_case cases[] = {
      {"at the first byte", 0, 1 << 20},
      {"inside the header", 20, 1 << 20},
      {"right after the header", wav::header_size, 1 << 20},
      {"in the middle of the samples", 300000, 1 << 20},
      {"after many short writes", 5000, 7},
  };
  synth::reset(rs());
  rs().steps = 350000;  // 700,044 bytes, so every failure point lies inside the file
  for (std::int32_t i = 0; i < rs().steps; i += 3) {
    synth::mix(rs(), i, i);
  }
  for (const fail_case& c : cases) {
    temp_dir dir;
    const std::string path = dir.file("out.wav");
    failing_sink::room = c.room;
    failing_sink::piece = c.piece;
    wav::output out;
    out.write = failing_sink::write;
    ASSERT_EQ(wav::initwav(out, path.c_str(), rs()), 0) << c.what;
    EXPECT_EQ(wav::writewav(out, rs()), -1) << c.what;
    EXPECT_EQ(out.fd, -1) << c.what;
    const auto bytes = read_file(path);
    ASSERT_TRUE(bytes.has_value()) << c.what;
    EXPECT_EQ(bytes->size(), 0U) << c.what;
  }
  // The same sink with room for the whole file writes it whole, in order.
  temp_dir dir;
  const std::string path = dir.file("out.wav");
  failing_sink::room = std::size_t{1} << 30;
  failing_sink::piece = 4093;
  wav::output out;
  out.write = failing_sink::write;
  ASSERT_EQ(wav::initwav(out, path.c_str(), rs()), 0);
  EXPECT_EQ(wav::writewav(out, rs()), 0);
  EXPECT_EQ(read_file(path), wav::wav_bytes(rs()));
  synth::reset(rs());
}

TEST(WavWriteAll, AdvanceDropsWrittenBytesAcrossParts) {
  struct step {
    std::vector<std::size_t> lengths;  // of the parts before the write
    std::size_t done;                  // bytes the write took
    std::size_t skipped;               // parts now wholly written
    std::size_t offset;                // new start of the first part left
    std::size_t left;                  // its bytes still to write
  };
  const step steps[] = {
      {{44, 0, 100}, 0, 0, 0, 44},    // nothing written yet
      {{44, 0, 100}, 10, 0, 10, 34},  // inside the first part
      {{44, 0, 100}, 44, 2, 0, 100},  // the first part, and the empty one after it
      {{44, 0, 100}, 50, 2, 6, 94},   // into the last part
      {{44, 0, 100}, 144, 3, 0, 0},   // everything
      {{0, 0, 5}, 0, 2, 0, 5},        // empty parts in front count as written
      {{0, 0}, 0, 2, 0, 0},           // only empty parts
  };
  for (const step& st : steps) {
    std::vector<std::uint8_t> bytes(std::accumulate(st.lengths.begin(), st.lengths.end(), std::size_t{0}));
    std::vector<iovec> iov;
    std::size_t at = 0;
    for (std::size_t len : st.lengths) {
      iov.push_back({bytes.data() + at, len});
      at += len;
    }
    const std::vector<iovec> before = iov;
    const std::size_t skipped = wav::advance(iov.data(), iov.size(), st.done);
    const std::string where = "done " + std::to_string(st.done) + " of " + std::to_string(bytes.size());
    ASSERT_EQ(skipped, st.skipped) << where;
    for (std::size_t k = 0; k < iov.size(); ++k) {
      if (k != skipped) {
        EXPECT_EQ(iov[k].iov_base, before[k].iov_base) << where << ", part " << k;
        EXPECT_EQ(iov[k].iov_len, before[k].iov_len) << where << ", part " << k;
      }
    }
    if (skipped < iov.size()) {
      EXPECT_EQ(iov[skipped].iov_base, static_cast<std::uint8_t*>(before[skipped].iov_base) + st.offset)
          << where;
      EXPECT_EQ(iov[skipped].iov_len, st.left) << where;
    }
  }
}

// Writes parts of the given lengths through a pipe whose reader drains it in
// small pieces; every byte must arrive once and in order.
void expect_written_through_pipe(const std::vector<std::size_t>& lengths, const std::string& what) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    for (std::size_t j = 0; j < lengths[k]; ++j) {
      bytes.push_back(static_cast<std::uint8_t>(k + j));
    }
  }
  std::vector<iovec> iov;
  std::size_t at = 0;
  for (std::size_t len : lengths) {
    iov.push_back({bytes.data() + at, len});
    at += len;
  }
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  std::vector<std::uint8_t> got;
  std::thread reader([&] {
    std::uint8_t piece[1000];
    ssize_t n = 0;
    while ((n = ::read(pipe_fds[0], piece, sizeof piece)) > 0) {
      got.insert(got.end(), piece, piece + n);
    }
  });
  const bool ok = wav::write_all(::writev, pipe_fds[1], iov.data(), iov.size());
  ::close(pipe_fds[1]);
  reader.join();
  ::close(pipe_fds[0]);
  EXPECT_TRUE(ok) << what;
  EXPECT_EQ(got, bytes) << what;
}

TEST(WavWriteAll, WritesEveryPartInOrderThroughAPipe) {
  // 3,000 parts of up to 300 bytes, every seventh empty: more parts than one
  // writev takes, and more bytes than the pipe holds.
  std::vector<std::size_t> many;
  for (std::size_t k = 0; k < 3000; ++k) {
    many.push_back(k % 7 == 0 ? 0 : (k * 37) % 300);
  }
  expect_written_through_pipe(many, "mixed parts");
  expect_written_through_pipe({44, 0}, "a header and no samples");
  expect_written_through_pipe({0, 0}, "nothing at all");
}

}  // namespace
