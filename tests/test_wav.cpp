#include <gtest/gtest.h>

#include <vector>

#include "run_program.h"
#include "synth/buffer.h"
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
  synth::reset();
  synth::steps = 4;
  synth::os[0] = -1;
  synth::os[1] = 256;
  synth::os[2] = -32768;
  synth::os[3] = 32767;
  synth::os[4] = 99;  // beyond steps: not written
  temp_dir dir;
  const std::string path = dir.file("out.wav");
  ASSERT_EQ(wav::initwav(path.c_str()), 0);
  ASSERT_EQ(wav::writewav(wav::fd), 0);
  std::vector<std::uint8_t> expected = header_bytes(8);
  for (std::uint8_t b : {0xFF, 0xFF, 0x00, 0x01, 0x00, 0x80, 0xFF, 0x7F}) {
    expected.push_back(b);
  }
  EXPECT_EQ(read_file(path), expected);
  EXPECT_EQ(wav::wav_bytes(), expected);
  synth::reset();
}

TEST(WavWriter, ReplacesAnExistingLongerFile) {
  synth::reset();
  temp_dir dir;
  const std::string path = dir.file("out.wav");
  testing_support::write_file(path, std::string(100000, 'x'));
  ASSERT_EQ(wav::initwav(path.c_str()), 0);
  ASSERT_EQ(wav::writewav(wav::fd), 0);
  EXPECT_EQ(read_file(path), header_bytes(0));
}

TEST(WavWriter, LargeOutputMatchesBufferAcrossChunks) {
  synth::reset();
  synth::steps = synth::capacity;
  for (std::int32_t i = 0; i < synth::capacity; ++i) {
    synth::os[i] = static_cast<std::int16_t>(i * 7919);
  }
  temp_dir dir;
  const std::string path = dir.file("out.wav");
  ASSERT_EQ(wav::initwav(path.c_str()), 0);
  ASSERT_EQ(wav::writewav(wav::fd), 0);
  const auto bytes = read_file(path);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, wav::wav_bytes());
  EXPECT_EQ(testing_support::samples_of(*bytes),
            std::vector<std::int16_t>(synth::os.begin(), synth::os.end()));
  synth::reset();
}

TEST(WavWriter, ReportsOpenAndWriteFailures) {
  synth::reset();
  temp_dir dir;
  EXPECT_EQ(wav::initwav(dir.file("missing/out.wav").c_str()), -1);
  EXPECT_EQ(wav::initwav(dir.path().c_str()), -1);
  synth::steps = 1000;
  ASSERT_EQ(wav::initwav("/dev/full"), 0);
  EXPECT_EQ(wav::writewav(wav::fd), -1);
  synth::reset();
}

}  // namespace
