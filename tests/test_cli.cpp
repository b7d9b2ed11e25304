// The command-line contract, run end to end against the real executable.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "reference.h"
#include "run_program.h"

namespace {

using namespace std::string_literals;
using testing_support::read_file;
using testing_support::run;
using testing_support::run_drumwav;
using testing_support::samples_of;
using testing_support::temp_dir;

constexpr int status_usage = 255;  // exit(-1)
constexpr int status_file = 253;   // exit(-3)

const std::string end_text = "end\n\n";

TEST(Cli, WrongArgumentCountPrintsUsageReadsNothingCreatesNothing) {
  temp_dir dir;
  const std::string exe = testing_support::drumwav_path();
  const std::string out = dir.file("out.wav");
  const std::string script = dir.file("script.txt");
  testing_support::write_file(script, "len 1000 0 0\n");
  for (const auto& argv :
       std::vector<std::vector<std::string>>{{exe}, {exe, out, "extra"}, {exe, out, out, out}}) {
    // The child shares this descriptor's offset: had it read, the offset would move.
    const int fd = ::open(script.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const auto r = run(argv, testing_support::input_fd(fd));
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0);
    ::close(fd);
    EXPECT_EQ(r.status, status_usage);
    EXPECT_EQ(r.out, "Usage: " + exe + " <outfile.wav>\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(read_file(out).has_value());
  }
}

struct failure_case {
  const char* what;
  std::string script;
  std::string out;  // expected standard output
  int status;
};

TEST(Cli, ScriptFailuresLeaveTheOutputUntouched) {
  const std::vector<failure_case> cases = {
      {"name alone", "s_bd\n", "error : data missing\n", status_usage},
      {"tabs only", "s_bd\t0\t200\t1\n", "error : data missing\n", status_usage},
      {"after good lines", "len 1000 0 0\ns_bd 0 200 1\nx\ns_bd 0 200 1\n", "error : data missing\n",
       status_usage},
      {"NUL hides the space", "s_b\0d 0 200 1\n"s, "error : data missing\n", status_usage},
      {"last line without newline", "len 100 0 0\nend", "error : data missing\n", status_usage},
  };
  for (const failure_case& c : cases) {
    temp_dir dir;
    const std::string out = dir.file("out.wav");
    testing_support::write_file(out, "old content");
    const auto r = run_drumwav(out, c.script);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    const auto kept = read_file(out);
    EXPECT_EQ(std::string(kept->begin(), kept->end()), "old content") << c.what;
  }
}

TEST(Cli, OutputThatCannotBeOpened) {
  temp_dir dir;
  const std::string ro = dir.file("ro");
  ::mkdir(ro.c_str(), 0500);
  std::vector<std::string> paths = {dir.file("missing/out.wav"), dir.path().string(), ""};
  if (::geteuid() != 0) {  // root writes into read-only directories anyway
    paths.push_back(ro + "/out.wav");
  }
  for (const std::string& path : paths) {
    const auto r = run_drumwav(path, "len 1000 0 0\n");
    EXPECT_EQ(r.status, status_file) << path;
    EXPECT_EQ(r.out, "Cannot open output file " + path + ".\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST(Cli, FailedWriteIsNotSuccess) {
  for (const std::string script : {"", "len 2000 0 0\n"}) {
    const auto r = run_drumwav("/dev/full", script);
    EXPECT_EQ(r.status, status_file);
    EXPECT_EQ(r.out, "Cannot write output file /dev/full.\n");
    EXPECT_EQ(r.err, "");
  }
}

// Past a file-size limit the write fails rather than the signal ending the
// run: drumwav reports it as any failed write, and what it had written of the
// file is taken away again, so no file with a whole-looking header and
// missing samples is left behind.
TEST(Cli, AFileSizeLimitIsAFailedWriteAndLeavesAnEmptyFile) {
  temp_dir dir;
  const std::string out = dir.file("out.wav");
  testing_support::write_file(out, std::string(1000, 'x'));  // replaced, then emptied
  // 9 s of samples: 793,844 bytes, far beyond a limit of 64 blocks (32 or 64 KiB).
  const std::string script = "len 9000 0 0\ns_sd 0 9000 1\n";
  const auto r =
      run({"/bin/sh", "-c", "ulimit -f 64 && exec \"$0\" \"$1\"", testing_support::drumwav_path(), out},
          testing_support::input(script));
  EXPECT_EQ(r.status, status_file);
  EXPECT_EQ(r.out, "Cannot write output file " + out + ".\n");
  EXPECT_EQ(r.err, "");
  const auto bytes = read_file(out);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->size(), 0U);
}

TEST(Cli, UnreadableStandardInput) {
  temp_dir dir;
  const std::string out = dir.file("out.wav");
  const std::string exe = testing_support::drumwav_path();
  for (const auto& in : {testing_support::input_from(dir.path().string()), testing_support::no_input()}) {
    const auto r = run({exe, out}, in);
    EXPECT_EQ(r.status, status_usage);
    EXPECT_EQ(r.out, "Cannot read standard input.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(read_file(out).has_value());
  }
}

// A script fed to the executable, and the plain script it must be read as:
// the file must hold the bytes that the reference renderer gives for the
// plain one. Where a line is skipped, the plain script leaves it out, and a
// noise-drawing voice or a later line shows that nothing of it was rendered;
// where a line is read, the plain script holds it in canonical form, heard.
struct render_case {
  const char* what;
  std::string script;
  std::string as_written;
  std::size_t samples;                                            // samples in the file
  bool heard;                                                     // some sample is not 0
  std::vector<std::pair<std::size_t, std::int16_t>> values = {};  // known samples
};

TEST(Cli, RendersScripts) {
  const std::string bd = "len 1000 0 0\ns_bd 0 200 1\n";
  // A closed hi-hat as the run's first noise-drawing voice starts at -10666.
  const std::string hat = "len 1000 0 0\ns_hhc 0 100 1\n";
  const std::vector<render_case> cases = {
      {"empty script", "", "", 0, false},
      {"voices without len", "s_bd 0 200 1\ns_sd 0 200 1\n", "s_bd 0 200 1\ns_sd 0 200 1\n", 0, false},
      {"len 2000", "len 2000 0 0\n", "len 2000 0 0\n", 88200, false},
      {"a bass drum after len", bd, bd, 44100, true, {{0, 0}, {1, 92}, {5, 457}, {183, 8728}, {624, -3807}}},
      {"len erases earlier voices", "s_sd 0 200 0.9\nlen 1000 0 0\ns_hhc 0 100 1\n",
       "s_sd 0 200 0.9\nlen 1000 0 0\ns_hhc 0 100 1\n", 44100, true},
      {"len with one number is skipped", bd + "len 2000\n", bd, 44100, true},
      {"negative len empties the file", bd + "len -5 0 0\n", bd + "len 0 0 0\n", 0, false},
      {"len clamped to the buffer", "len 20000 0 0\ns_bd 9900 200 1\n", "len 10000 0 0\ns_bd 9900 200 1\n",
       441000, true},
      {"words after the numbers", "len 1000 0 0\ns_bd 0 200 1 extra words\n", bd, 44100, true},
      {"numbers without spaces",
       "len 1000-0-0\ns_bd 0+200-1\n",
       "len 1000 0 0\ns_bd 0 200 -1\n",
       44100,
       true,
       {{1, -92}}},
      {"two spaces after name", "len 1000 0 0\ns_bd  0 200 1\n", bd, 44100, true},
      {"tabs between numbers", "len 1000 0 0\ns_bd 0\t200\t1\n", bd, 44100, true},
      {"case matters", "len 1000 0 0\nS_SD 0 200 1\ns_hhc 0 100 1\n", hat, 44100, true, {{0, -10666}}},
      {"spaces only", "len 1000 0 0\n    \ns_hhc 0 100 1\n", hat, 44100, true, {{0, -10666}}},
      {"leading space: empty name",
       "len 1000 0 0\n s_sd 0 200 1\ns_hhc 0 100 1\n",
       hat,
       44100,
       true,
       {{0, -10666}}},
      {"inf is no number", "len 1000 0 0\ns_sd inf 200 1\ns_hhc 0 100 1\n", hat, 44100, true, {{0, -10666}}},
      {"CRLF", "len 1000 0 0\r\n\r\ns_bd 0 200 1\r\n", bd, 44100, true},
      {"CR inside the line", "len 1000 0 0\ns_bd\r 0 200 1\n", bd, 44100, true},
      {"Ctrl-Z after the last newline", bd + "\x1a", bd, 44100, true},
      {"Ctrl-Z hides what follows", "len 1000 0 0\n\x1as_bd 0 200 1\n", "len 1000 0 0\n", 44100, false},
      {"last line without newline", "len 1000 0 0\ns_bd 0 200 1", bd, 44100, true},
  };
  for (const render_case& c : cases) {
    temp_dir dir;
    const std::string out = dir.file("out.wav");
    const auto r = run_drumwav(out, c.script);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, end_text) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    const auto bytes = read_file(out);
    ASSERT_TRUE(bytes.has_value()) << c.what;
    EXPECT_EQ(bytes->size(), 44 + 2 * c.samples) << c.what;
    EXPECT_TRUE(*bytes == reference::render(c.as_written, reference::commands)) << c.what;
    const auto s = samples_of(*bytes);
    EXPECT_EQ(std::any_of(s.begin(), s.end(), [](std::int16_t v) { return v != 0; }), c.heard) << c.what;
    for (const auto& [i, v] : c.values) {
      ASSERT_LT(i, s.size()) << c.what;
      EXPECT_EQ(s[i], v) << c.what << " at " << i;
    }
  }
}

TEST(Cli, FractionalMillisecondsTruncate) {
  temp_dir dir;
  const std::string out = dir.file("out.wav");
  ASSERT_EQ(run_drumwav(out, "len 10 0 0\ns_hhc 0.5 1 1\n").status, 0);
  const auto s = samples_of(*read_file(out));
  ASSERT_EQ(s.size(), 441U);
  // 44 samples from index 22; the first hi-hat value of a run is -10666.
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i < 22 || i >= 66) {
      ASSERT_EQ(s[i], 0) << i;
    }
  }
  EXPECT_EQ(s[22], -10666);
  EXPECT_NE(s[23], 0);
}

TEST(Cli, SameScriptSameBytes) {
  temp_dir dir;
  const std::string script =
      "len 3000 0 0\ns_bd 0 500 1\ns_sd 250 300 0.8\ns_hhc 0 100 0.5\n"
      "s_hho 500 400 0.6\ns_sd 1250 300 0.8\n";
  ASSERT_EQ(run_drumwav(dir.file("a.wav"), script).status, 0);
  ASSERT_EQ(run_drumwav(dir.file("b.wav"), script).status, 0);
  EXPECT_EQ(read_file(dir.file("a.wav")), read_file(dir.file("b.wav")));
}

TEST(Cli, IndependentReaderAcceptsTheFile) {
  temp_dir dir;
  const std::string out = dir.file("out.wav");
  ASSERT_EQ(run_drumwav(out, "len 2000 0 0\ns_bd 0 200 1\ns_hho 100 300 1\n").status, 0);
  const std::string check =
      "import sys, wave\n"
      "w = wave.open(sys.argv[1], 'rb')\n"
      "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(), w.getcomptype())\n"
      "f = w.readframes(3)\n"
      "print(int.from_bytes(f[2:4], 'little', signed=True))\n";
  const std::string script_path = dir.file("check.py");
  testing_support::write_file(script_path, check);
  const auto r = run({"/usr/bin/env", "python3", script_path, out}, testing_support::input(""));
  EXPECT_EQ(r.status, 0) << r.err;
  // The second sample is the second bass drum value (92) plus a hi-hat's (none yet).
  EXPECT_EQ(r.out, "1 2 44100 88200 NONE\n92\n");
}

}  // namespace
