// The C API (include/drumwav/drumwav.h) through the shared library, held to
// the programs' output: drumwav's files, drumwav-check's report,
// drumwav-import's scripts, drumwav-export's files and labels.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/from_c.h"
#include "drumwav/drumwav.h"
#include "run_program.h"
#include "script_gen.h"
#include "under_asan.h"

namespace {

using testing_support::make_script;
using testing_support::script_shape;

std::string read_text(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

struct render_deleter {
  void operator()(drumwav_render* r) const { drumwav_render_free(r); }
};
using render_ptr = std::unique_ptr<drumwav_render, render_deleter>;

// drumwav's file for a script, or nothing when it writes none.
std::vector<std::uint8_t> drumwav_file(const std::string& script, int* status = nullptr) {
  const testing_support::temp_dir dir;
  const std::string out = dir.file("out.wav");
  const auto run = testing_support::run_drumwav(out, script);
  if (status != nullptr) {
    *status = run.status;
  }
  return testing_support::read_file(out).value_or(std::vector<std::uint8_t>{});
}

std::vector<std::uint8_t> wav_of(const drumwav_render* r) {
  std::size_t size = 0;
  EXPECT_EQ(drumwav_render_copy_wav(r, nullptr, 0, &size, nullptr), DRUMWAV_BUFFER_TOO_SMALL);
  std::vector<std::uint8_t> wav(size);
  EXPECT_EQ(drumwav_render_copy_wav(r, wav.data(), wav.size(), &size, nullptr), DRUMWAV_OK);
  return wav;
}

std::vector<std::int16_t> samples_of(const drumwav_render* r) {
  std::size_t n = 0;
  const std::int16_t* s = drumwav_render_samples(r, &n);
  return {s, s + n};
}

// The file as a caller puts it together from the header alone and the
// samples where the render holds them, little-endian.
std::vector<std::uint8_t> header_then_samples(const drumwav_render* r) {
  std::vector<std::uint8_t> file(DRUMWAV_WAV_HEADER_SIZE);
  EXPECT_EQ(drumwav_render_wav_header(r, file.data(), file.size(), nullptr), DRUMWAV_OK);
  for (const std::int16_t v : samples_of(r)) {
    const auto u = static_cast<std::uint16_t>(v);
    file.push_back(static_cast<std::uint8_t>(u & 0xFF));
    file.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return file;
}

// The scripts every exactness test renders: the examples, and generated ones
// with every voice, len anywhere, wrapping, skipped lines and stops.
std::vector<std::string> corpus(int generated) {
  std::vector<std::string> scripts;
  for (const char* name : {"rock.txt", "breakbeat.txt", "fill.txt", "layers.txt"}) {
    scripts.push_back(read_text(std::filesystem::path(DRUMWAV_EXAMPLES_DIR) / name));
  }
  for (int seed = 1; seed <= generated; ++seed) {
    scripts.push_back(make_script(static_cast<std::uint64_t>(seed) + 7000, script_shape{false}));
  }
  return scripts;
}

TEST(Version, HeaderAndLibraryAgree) {
  EXPECT_EQ(drumwav_version(), DRUMWAV_VERSION_NUMBER);
  EXPECT_STREQ(drumwav_version_string(), DRUMWAV_VERSION_STRING);
  EXPECT_EQ(DRUMWAV_VERSION_NUMBER,
            DRUMWAV_VERSION_MAJOR * 10000 + DRUMWAV_VERSION_MINOR * 100 + DRUMWAV_VERSION_PATCH);
}

// One render object reused across every script, long ones before short
// ones, gives drumwav's file each time: samples and WAV bytes.
TEST(Render, EqualsDrumwavsFileReusingOneObject) {
  const render_ptr r(drumwav_render_create());
  ASSERT_NE(r, nullptr);
  for (const std::string& script : corpus(60)) {
    int status = 0;
    const std::vector<std::uint8_t> file = drumwav_file(script, &status);
    drumwav_error err{};
    const int got = drumwav_render_script(r.get(), script.data(), script.size(), &err);
    if (status != 0) {
      // drumwav stopped: the library says why, and holds no samples.
      EXPECT_EQ(got, DRUMWAV_DATA_MISSING) << script;
      EXPECT_STREQ(err.message, "error : data missing");
      EXPECT_TRUE(samples_of(r.get()).empty());
      continue;
    }
    ASSERT_EQ(got, DRUMWAV_OK) << err.message;
    EXPECT_EQ(wav_of(r.get()), file) << script;
    EXPECT_EQ(header_then_samples(r.get()), file) << script;
    EXPECT_EQ(samples_of(r.get()), testing_support::samples_of(file)) << script;
  }
}

TEST(Render, InCallerMemoryFromC) {
  const std::size_t size = drumwav_render_size();
  const std::size_t align = drumwav_render_alignment();
  ASSERT_GE(size, static_cast<std::size_t>(DRUMWAV_MAX_SAMPLES) * 2);
  ASSERT_EQ(align & (align - 1), 0U);
  const std::size_t rounded = (size + align - 1) / align * align;
  std::unique_ptr<void, decltype(&std::free)> memory(std::aligned_alloc(align, rounded), &std::free);
  ASSERT_NE(memory, nullptr);
  const std::string script = read_text(std::filesystem::path(DRUMWAV_EXAMPLES_DIR) / "breakbeat.txt");
  std::vector<std::int16_t> out(DRUMWAV_MAX_SAMPLES);
  std::size_t count = 0;
  std::int64_t line = -1;
  ASSERT_EQ(
      drumwav_from_c_render(memory.get(), rounded, script.c_str(), out.data(), out.size(), &count, &line),
      DRUMWAV_OK);
  out.resize(count);
  EXPECT_EQ(out, testing_support::samples_of(drumwav_file(script)));

  // The same memory again, for a script that stops on its third line.
  EXPECT_EQ(drumwav_from_c_render(memory.get(), rounded, "len 100 0 0\ns_bd 0 10 1\nnospace\n", out.data(),
                                  out.size(), &count, &line),
            DRUMWAV_DATA_MISSING);
  EXPECT_EQ(line, 3);
}

TEST(Render, PlaceRejectsMemoryTooSmallOrMisaligned) {
  const std::size_t size = drumwav_render_size();
  const std::size_t align = drumwav_render_alignment();
  std::unique_ptr<void, decltype(&std::free)> memory(
      std::aligned_alloc(align, (size + 2 * align) / align * align), &std::free);
  ASSERT_NE(memory, nullptr);
  drumwav_error err{};
  EXPECT_EQ(drumwav_render_place(memory.get(), size - 1, &err), nullptr);
  EXPECT_EQ(err.status, DRUMWAV_INVALID_ARGUMENT);
  EXPECT_NE(err.message[0], '\0');
  if (align > 1) {
    EXPECT_EQ(drumwav_render_place(static_cast<char*>(memory.get()) + 1, size, &err), nullptr);
  }
  EXPECT_EQ(drumwav_render_place(nullptr, size, &err), nullptr);
  std::memset(memory.get(), 0, size);
  EXPECT_EQ(drumwav_render_place(memory.get(), size, &err), memory.get());
  EXPECT_EQ(err.status, DRUMWAV_OK);
}

TEST(Render, ErrorsAreValues) {
  const render_ptr r(drumwav_render_create());
  ASSERT_NE(r, nullptr);
  struct stop_case {
    std::string script;
    std::int64_t line;
  };
  // A line with no space stops the run at that line; an empty script and
  // one without len give no samples and no error.
  for (const stop_case& c : std::vector<stop_case>{{"x", 1},
                                                   {"len 1000 0 0\ns_bd 0 100 1\ns_sd\n", 3},
                                                   {"len 1000 0 0\r\n\r\ns_bd\ts\n", 3},
                                                   {"len 100 0 0\nlen", 2}}) {
    drumwav_error err{};
    EXPECT_EQ(drumwav_render_script(r.get(), c.script.data(), c.script.size(), &err), DRUMWAV_DATA_MISSING);
    EXPECT_EQ(err.status, DRUMWAV_DATA_MISSING);
    EXPECT_EQ(err.line, c.line) << c.script;
    EXPECT_STREQ(err.message, "error : data missing");
    EXPECT_STREQ(drumwav_status_text(err.status), "error : data missing");
  }
  for (const std::string& quiet : {std::string(), std::string("s_bd 0 100 1\n")}) {
    drumwav_error err{};
    EXPECT_EQ(drumwav_render_script(r.get(), quiet.data(), quiet.size(), &err), DRUMWAV_OK);
    EXPECT_TRUE(samples_of(r.get()).empty());
    EXPECT_EQ(wav_of(r.get()), drumwav_file(quiet));
    EXPECT_EQ(header_then_samples(r.get()), drumwav_file(quiet));
  }

  // Arguments the calls refuse, each with a message, none with a crash.
  drumwav_error err{};
  EXPECT_EQ(drumwav_render_script(nullptr, "len 1 0 0", 9, &err), DRUMWAV_INVALID_ARGUMENT);
  EXPECT_NE(err.message[0], '\0');
  EXPECT_EQ(drumwav_render_script(r.get(), nullptr, 3, &err), DRUMWAV_INVALID_ARGUMENT);
  EXPECT_EQ(drumwav_render_script(r.get(), nullptr, 0, nullptr), DRUMWAV_OK);

  const std::string script = "len 1000 0 0\ns_bd 0 100 1\n";
  ASSERT_EQ(drumwav_render_script(r.get(), script.data(), script.size(), nullptr), DRUMWAV_OK);
  std::vector<std::int16_t> small(44099, 7);
  std::size_t count = 0;
  EXPECT_EQ(drumwav_render_copy_samples(r.get(), small.data(), small.size(), &count, &err),
            DRUMWAV_BUFFER_TOO_SMALL);
  EXPECT_EQ(count, 44100U);
  EXPECT_EQ(small[0], 7);  // nothing copied
  std::vector<std::uint8_t> wav(44 + 2 * 44100 - 1);
  std::size_t size = 0;
  EXPECT_EQ(drumwav_render_copy_wav(r.get(), wav.data(), wav.size(), &size, &err), DRUMWAV_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 44 + 2 * 44100U);
  // The header alone needs its 44 bytes, and nothing is written with fewer.
  std::vector<std::uint8_t> header(DRUMWAV_WAV_HEADER_SIZE - 1, 7);
  EXPECT_EQ(drumwav_render_wav_header(r.get(), header.data(), header.size(), &err), DRUMWAV_BUFFER_TOO_SMALL);
  EXPECT_NE(err.message[0], '\0');
  EXPECT_EQ(header, std::vector<std::uint8_t>(DRUMWAV_WAV_HEADER_SIZE - 1, 7));
  EXPECT_EQ(drumwav_render_wav_header(r.get(), nullptr, 0, &err), DRUMWAV_BUFFER_TOO_SMALL);
  EXPECT_EQ(drumwav_render_wav_header(r.get(), nullptr, DRUMWAV_WAV_HEADER_SIZE, &err),
            DRUMWAV_INVALID_ARGUMENT);
  header.resize(DRUMWAV_WAV_HEADER_SIZE);
  EXPECT_EQ(drumwav_render_wav_header(nullptr, header.data(), header.size(), &err), DRUMWAV_INVALID_ARGUMENT);
}

// The four one-voice renders add up to the mix modulo 65536, sample by
// sample, on scripts where the shared noise matters: deleting the other
// voices' lines instead would move the snare's and hi-hats' noise.
TEST(Voices, StemsAddUpToTheMix) {
  const render_ptr r(drumwav_render_create());
  ASSERT_NE(r, nullptr);
  int checked = 0;
  for (const std::string& script : corpus(40)) {
    if (drumwav_render_script(r.get(), script.data(), script.size(), nullptr) != DRUMWAV_OK) {
      continue;
    }
    const std::vector<std::int16_t> mix = samples_of(r.get());
    std::vector<std::uint16_t> sum(mix.size(), 0);
    for (unsigned v = 0; v < DRUMWAV_VOICE_COUNT; ++v) {
      ASSERT_EQ(drumwav_render_voices(r.get(), script.data(), script.size(), 1U << v, nullptr), DRUMWAV_OK);
      const std::vector<std::int16_t> stem = samples_of(r.get());
      ASSERT_EQ(stem.size(), mix.size());
      for (std::size_t k = 0; k < stem.size(); ++k) {
        sum[k] = static_cast<std::uint16_t>(sum[k] + static_cast<std::uint16_t>(stem[k]));
      }
    }
    for (std::size_t k = 0; k < mix.size(); ++k) {
      ASSERT_EQ(static_cast<std::int16_t>(sum[k]), mix[k]) << "sample " << k << " of\n" << script;
    }
    // All voices at once is the mix itself; none is silence.
    ASSERT_EQ(drumwav_render_voices(r.get(), script.data(), script.size(), 0xF, nullptr), DRUMWAV_OK);
    EXPECT_EQ(samples_of(r.get()), mix);
    ASSERT_EQ(drumwav_render_voices(r.get(), script.data(), script.size(), 0, nullptr), DRUMWAV_OK);
    const std::vector<std::int16_t> none = samples_of(r.get());
    EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](std::int16_t s) { return s == 0; }));
    ++checked;
  }
  EXPECT_GT(checked, 20);
}

// The snare's stem with a hi-hat in front differs from the snare rendered
// alone: the stem keeps the noise the hi-hat drew.
TEST(Voices, AStemKeepsTheNoiseOfTheOthers) {
  const render_ptr r(drumwav_render_create());
  ASSERT_NE(r, nullptr);
  const std::string both = "len 500 0 0\ns_hhc 0 100 0.5\ns_sd 0 200 1\n";
  const std::string alone = "len 500 0 0\ns_sd 0 200 1\n";
  ASSERT_EQ(drumwav_render_voices(r.get(), both.data(), both.size(), 1U << DRUMWAV_SD, nullptr), DRUMWAV_OK);
  const std::vector<std::int16_t> stem = samples_of(r.get());
  EXPECT_EQ(stem, testing_support::samples_of(drumwav_file("len 500 0 0\ns_hhc 0 100 0\ns_sd 0 200 1\n")));
  EXPECT_NE(stem, testing_support::samples_of(drumwav_file(alone)));
}

std::vector<drumwav_hit> hits_of(const std::string& script, int expect, std::size_t* samples = nullptr,
                                 drumwav_error* err = nullptr, drumwav_left_out* left_out = nullptr) {
  std::size_t count = 0;
  const int first = drumwav_hits(script.data(), script.size(), nullptr, 0, &count, samples, left_out, err);
  if (first != DRUMWAV_OK && first != DRUMWAV_BUFFER_TOO_SMALL) {
    EXPECT_EQ(first, expect);
    return {};
  }
  std::vector<drumwav_hit> hits(count);
  EXPECT_EQ(
      drumwav_hits(script.data(), script.size(), hits.data(), hits.size(), &count, samples, left_out, err),
      expect);
  return hits;
}

TEST(Hits, FieldsVoicesAndTheTwoCalls) {
  const std::string script =
      "s_bd 0 100 1\n"  // cleared by the len after it
      "len 2000 0 0\n"
      "s_sd 0 100 1\n"        // line 3
      "s_hhc 0.5 1 0.4\n"     // line 4
      "s_hho 10 240 0.35\n"   // line 5
      "s_bd 3000 300 1\n"     // beyond the file
      "s_bd 1000 300 0.75\n"  // line 7
      "s_sd -5 100 1\n"       // line 8: from before the file into it
      "s_sd -200 100 1\n"     // wholly before it
      "s_sd 10 0.01 1\n";     // of no samples
  std::size_t samples = 0;
  drumwav_left_out left_out{};
  const std::vector<drumwav_hit> hits = hits_of(script, DRUMWAV_OK, &samples, nullptr, &left_out);
  EXPECT_EQ(samples, 88200U);
  EXPECT_EQ(left_out.cleared, 1);
  EXPECT_EQ(left_out.outside, 2);
  EXPECT_EQ(left_out.empty, 1);
  ASSERT_EQ(hits.size(), 5U);
  const drumwav_hit want[] = {{DRUMWAV_SD, 0, 4410, 1, 3},
                              {DRUMWAV_HHC, 22, 44, 0.4F, 4},
                              {DRUMWAV_HHO, 441, 10584, 0.35F, 5},
                              {DRUMWAV_BD, 44100, 13230, 0.75F, 7},
                              {DRUMWAV_SD, -220, 4410, 1, 8}};
  for (std::size_t k = 0; k < hits.size(); ++k) {
    EXPECT_EQ(hits[k].voice, want[k].voice) << k;
    EXPECT_EQ(hits[k].start, want[k].start) << k;
    EXPECT_EQ(hits[k].length, want[k].length) << k;
    EXPECT_EQ(hits[k].amplitude, want[k].amplitude) << k;
    EXPECT_EQ(hits[k].line, want[k].line) << k;
  }
  // Too small a buffer: the count, nothing written.
  std::vector<drumwav_hit> small(3, drumwav_hit{9, 9, 9, 9, 9});
  std::size_t count = 0;
  EXPECT_EQ(drumwav_hits(script.data(), script.size(), small.data(), small.size(), &count, nullptr, nullptr,
                         nullptr),
            DRUMWAV_BUFFER_TOO_SMALL);
  EXPECT_EQ(count, 5U);
  EXPECT_EQ(small[0].voice, 9);

  drumwav_error err{};
  EXPECT_TRUE(hits_of("len 1000 0 0\ns_bd 0 100 1\nstop\n", DRUMWAV_DATA_MISSING, nullptr, &err).empty());
  EXPECT_EQ(err.line, 3);
  EXPECT_STREQ(err.message, "error : data missing");
}

// Scripts of voices that start inside the buffer (the coverage below counts
// samples from each hit's first sample on), with
// len anywhere and amplitudes that wrap.
std::vector<std::string> scripts_starting_inside(int n) {
  std::vector<std::string> scripts;
  for (int seed = 1; seed <= n; ++seed) {
    testing_support::script_rng rng(static_cast<std::uint64_t>(seed) + 555);
    std::ostringstream s;
    s << "len " << rng.uniform(100, 10000) << " 0 0\n";
    for (std::uint32_t k = 0, lines = 1 + rng.below(30); k < lines; ++k) {
      if (rng.chance(10)) {
        s << "len " << rng.uniform(0, 10500) << " 0 0\n";
        continue;
      }
      static const char* const names[] = {"s_bd", "s_sd", "s_hhc", "s_hho"};
      s << names[rng.below(4)] << ' ' << rng.uniform(0, 10500) << ' ' << rng.uniform(-5, 1500) << ' '
        << rng.uniform(-1, 5) << '\n';
    }
    scripts.push_back(s.str());
  }
  return scripts;
}

// Everything heard comes from a listed hit: every non-zero sample of a
// voice's stem lies within one of that voice's hits.
TEST(Hits, CoverEverySampleHeard) {
  const render_ptr r(drumwav_render_create());
  ASSERT_NE(r, nullptr);
  for (const std::string& script : scripts_starting_inside(40)) {
    std::size_t samples = 0;
    drumwav_error err{};
    const std::vector<drumwav_hit> hits = hits_of(
        script, drumwav_render_script(r.get(), script.data(), script.size(), nullptr), &samples, &err);
    if (err.status == DRUMWAV_DATA_MISSING) {
      continue;
    }
    ASSERT_EQ(samples, samples_of(r.get()).size());
    for (int v = 0; v < DRUMWAV_VOICE_COUNT; ++v) {
      std::vector<bool> covered(samples, false);
      for (const drumwav_hit& h : hits) {
        ASSERT_GE(h.start, 0);
        ASSERT_LT(static_cast<std::size_t>(h.start), samples);
        ASSERT_GT(h.length, 0);
        if (h.voice == v) {
          const auto end = std::min<std::size_t>(samples, static_cast<std::size_t>(h.start) + h.length);
          std::fill(covered.begin() + h.start, covered.begin() + static_cast<std::ptrdiff_t>(end), true);
        }
      }
      ASSERT_EQ(drumwav_render_voices(r.get(), script.data(), script.size(), 1U << v, nullptr), DRUMWAV_OK);
      const std::vector<std::int16_t> stem = samples_of(r.get());
      for (std::size_t k = 0; k < stem.size(); ++k) {
        if (stem[k] != 0) {
          ASSERT_TRUE(covered[k]) << "voice " << v << " sample " << k << " of\n" << script;
        }
      }
    }
  }
}

struct result_deleter {
  void operator()(drumwav_result* r) const { drumwav_result_free(r); }
};
using result_ptr = std::unique_ptr<drumwav_result, result_deleter>;

struct import_options_deleter {
  void operator()(drumwav_import_options* o) const { drumwav_import_options_free(o); }
};
using import_options_ptr = std::unique_ptr<drumwav_import_options, import_options_deleter>;

struct export_options_deleter {
  void operator()(drumwav_export_options* o) const { drumwav_export_options_free(o); }
};
using export_options_ptr = std::unique_ptr<drumwav_export_options, export_options_deleter>;

std::string bytes_of(const drumwav_result* r) {
  std::size_t size = 0;
  const auto* data = static_cast<const char*>(drumwav_result_bytes(r, &size));
  return {data, size};
}

std::string diagnostics_of(const drumwav_result* r) {
  std::size_t size = 0;
  const char* data = drumwav_result_diagnostics(r, &size);
  return {data, size};
}

// An option by name and its value: "--NAME VALUE" on the command line.
struct named {
  std::string name;
  std::string value;
};

// The program's arguments for options, then the file.
std::vector<std::string> argv_of(const char* exe, const std::vector<named>& options, const std::string& path,
                                 std::vector<std::string> more = {}) {
  std::vector<std::string> argv = {exe};
  argv.insert(argv.end(), more.begin(), more.end());
  for (const named& o : options) {
    argv.push_back("--" + o.name);
    argv.push_back(o.value);
  }
  argv.push_back(path);
  return argv;
}

// The exit status each program gives for each status, as its man page
// lists them.
TEST(Status, ExitStatusesOfThePrograms) {
  struct row {
    int status;
    int renderer, checker, importer, exporter;
  };
  for (const row& r : std::vector<row>{{DRUMWAV_OK, 0, 0, 0, 0},
                                       {DRUMWAV_WARNINGS, 255, 1, 0, 0},
                                       {DRUMWAV_DATA_MISSING, 255, 2, 2, 2},
                                       {DRUMWAV_IMPORT_FAILED, 255, 2, 2, 2},
                                       {DRUMWAV_EXPORT_FAILED, 255, 2, 2, 2},
                                       {DRUMWAV_UNREADABLE, 255, 3, 3, 3},
                                       {DRUMWAV_UNWRITABLE, 253, 3, 3, 3},
                                       {DRUMWAV_NO_MEMORY, 255, 3, 3, 3},
                                       {DRUMWAV_INTERNAL_ERROR, 255, 3, 3, 3},
                                       {DRUMWAV_INVALID_ARGUMENT, 255, 4, 4, 4}}) {
    EXPECT_EQ(drumwav_exit_status(DRUMWAV_RENDERER, r.status), r.renderer) << r.status;
    EXPECT_EQ(drumwav_exit_status(DRUMWAV_CHECKER, r.status), r.checker) << r.status;
    EXPECT_EQ(drumwav_exit_status(DRUMWAV_IMPORTER, r.status), r.importer) << r.status;
    EXPECT_EQ(drumwav_exit_status(DRUMWAV_EXPORTER, r.status), r.exporter) << r.status;
    // drumwav-groove's outcomes are a filter's: written, cannot write, bad
    // command line, as drumwav-export's.
    EXPECT_EQ(drumwav_exit_status(DRUMWAV_GROOVER, r.status), r.exporter) << r.status;
    EXPECT_STRNE(drumwav_status_text(r.status), "unknown status");
  }
}

// drumwav-check's findings and report, as the program prints them.
TEST(Check, FindingsAndTheProgramsReport) {
  const std::string script = "len 1000 0 0\ns_bd 0 100 1\nS_SD 0 100 1\ns_hhc 0 60\nsd\n";
  const testing_support::temp_dir dir;
  const std::string path = dir.file("beat.txt");
  testing_support::write_file(path, script);
  drumwav_error err{};
  const result_ptr c(drumwav_check(script.data(), script.size(), nullptr, path.c_str(), &err));
  ASSERT_NE(c, nullptr) << err.message;
  ASSERT_GE(drumwav_result_finding_count(c.get()), 3U);
  std::vector<std::int64_t> lines;
  bool error_on_5 = false;
  for (std::size_t i = 0; i < drumwav_result_finding_count(c.get()); ++i) {
    drumwav_finding f{};
    ASSERT_EQ(drumwav_result_finding(c.get(), i, &f), DRUMWAV_OK);
    ASSERT_NE(f.message, nullptr);
    ASSERT_NE(f.code, nullptr);
    EXPECT_NE(f.message[0], '\0');
    lines.push_back(f.line);
    error_on_5 = error_on_5 || (f.line == 5 && f.level == DRUMWAV_ERROR);
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(), 3), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), 4), lines.end());
  EXPECT_TRUE(error_on_5);
  drumwav_finding past{1, 1, "x", "x"};
  EXPECT_EQ(drumwav_result_finding(c.get(), drumwav_result_finding_count(c.get()), &past),
            DRUMWAV_INVALID_ARGUMENT);
  EXPECT_EQ(past.message, nullptr);
  EXPECT_EQ(drumwav_result_status(c.get()), DRUMWAV_DATA_MISSING);
  EXPECT_EQ(err.status, DRUMWAV_DATA_MISSING);
  EXPECT_EQ(err.line, 5);

  const auto run = testing_support::run({DRUMWAV_CHECK_EXE, path}, testing_support::no_input());
  EXPECT_EQ(run.status, drumwav_exit_status(DRUMWAV_CHECKER, drumwav_result_status(c.get())));
  EXPECT_EQ(bytes_of(c.get()), run.out);
  EXPECT_EQ(diagnostics_of(c.get()), "");

  // Every report line's text is a finding's message, in order.
  std::istringstream report(run.out);
  std::size_t i = 0;
  for (std::string line; std::getline(report, line) && i < drumwav_result_finding_count(c.get());) {
    drumwav_finding f{};
    drumwav_result_finding(c.get(), i, &f);
    const std::string tail = std::string(f.level == DRUMWAV_ERROR ? ": error: " : ": warning: ") + f.message;
    if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
      ++i;
    }
  }
  EXPECT_EQ(i, drumwav_result_finding_count(c.get()));

  struct quiet_case {
    std::string script;
    int status;
  };
  for (const quiet_case& q : std::vector<quiet_case>{{"len 100 0 0\ns_bd 0 50 1\n", DRUMWAV_OK},
                                                     {"len 100 0 0\ns_bd 0 50 0\n", DRUMWAV_WARNINGS}}) {
    drumwav_error e{};
    const result_ptr r(drumwav_check(q.script.data(), q.script.size(), nullptr, nullptr, &e));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(drumwav_result_status(r.get()), q.status) << q.script;
    EXPECT_EQ(e.status, q.status);
    EXPECT_EQ(drumwav_result_finding_count(r.get()) == 0, q.status == DRUMWAV_OK);
    const auto p = testing_support::run({DRUMWAV_CHECK_EXE, "-"}, testing_support::input(q.script));
    EXPECT_EQ(p.status, drumwav_exit_status(DRUMWAV_CHECKER, q.status));
  }
}

// drumwav-check --grid with its grid's settings: the result's report with
// the grid before its summary line is the program's output, and the wrapped
// runs hold the samples the summary counts; a bad setting is refused with
// the program's words, the option spelled as given.
TEST(Check, GridSummaryAndWrappedRunsAsTheProgram) {
  struct check_options_deleter {
    void operator()(drumwav_check_options* o) const { drumwav_check_options_free(o); }
  };
  const testing_support::temp_dir dir;
  const std::string path = dir.file("beat.txt");
  // [script, the settings by name, whether it wraps]
  struct grid_case {
    std::string script;
    std::vector<named> options;
    bool wraps;
  };
  const std::vector<grid_case> cases = {
      {"len 2000 0 0\ns_hhc 250 60 0.4\ns_bd 0 300 1\ns_sd 500 200 0.9\n", {}, false},
      {"len 2000 0 0\ns_bd 0 300 1\ns_bd 1000 300 4\n", {{"bpm", "90"}, {"steps-per-beat", "3"}}, true},
      {"len 2000 0 0\ns_bd 1000 300 4\ns_bd 0 300 4\ns_hhc 0 100 300\n", {{"--bpm", "97.5"}}, true},
      {"len 500 0 0\ns_bd 0 100 1\nnospace\n", {{"steps-per-beat", "8"}}, false},
  };
  for (const grid_case& g : cases) {
    testing_support::write_file(path, g.script);
    const std::unique_ptr<drumwav_check_options, check_options_deleter> o(drumwav_check_options_create());
    ASSERT_NE(o, nullptr);
    std::vector<std::string> args = {DRUMWAV_CHECK_EXE, "--grid"};
    for (const named& n : g.options) {
      drumwav_error e{};
      ASSERT_EQ(drumwav_check_options_set(o.get(), n.name.c_str(), n.value.c_str(), &e), DRUMWAV_OK)
          << e.message;
      args.push_back(n.name.starts_with("--") ? n.name : "--" + n.name);
      args.push_back(n.value);
    }
    args.push_back(path);
    drumwav_error err{};
    const result_ptr c(drumwav_check(g.script.data(), g.script.size(), o.get(), path.c_str(), &err));
    ASSERT_NE(c, nullptr) << err.message;
    const std::string report = bytes_of(c.get());
    const std::string summary = drumwav_result_summary(c.get(), nullptr);
    const std::string grid = drumwav_result_grid(c.get(), nullptr);
    std::string last = path;
    last.append(": summary: ").append(summary).append("\n");
    ASSERT_TRUE(report.ends_with(last)) << report;
    const auto run = testing_support::run(args, testing_support::no_input());
    std::string want = report.substr(0, report.size() - last.size());
    want.append(grid).append(last);
    EXPECT_EQ(want, run.out) << g.script;
    EXPECT_EQ(grid.empty(), drumwav_result_status(c.get()) == DRUMWAV_DATA_MISSING) << g.script;

    std::int64_t total = 0;
    std::int64_t previous_end = -1;
    for (std::size_t i = 0; i < drumwav_result_wrapped_count(c.get()); ++i) {
      drumwav_run r{};
      ASSERT_EQ(drumwav_result_wrapped(c.get(), i, &r), DRUMWAV_OK);
      EXPECT_LT(previous_end, r.first) << "runs apart, in order";
      EXPECT_LT(r.first, r.end);
      total += r.end - r.first;
      previous_end = r.end;
    }
    EXPECT_EQ(total > 0, g.wraps) << g.script;
    if (!grid.empty()) {
      const std::string counted =
          "; " + std::to_string(total) + (total == 1 ? " sample" : " samples") + " wrapped;";
      EXPECT_NE(summary.find(counted), std::string::npos) << summary;
    }
    drumwav_run past{1, 1};
    EXPECT_EQ(drumwav_result_wrapped(c.get(), drumwav_result_wrapped_count(c.get()), &past),
              DRUMWAV_INVALID_ARGUMENT);
    EXPECT_EQ(past.end, 0);
  }

  // [name, value, the program's words after the option's name]
  struct bad_case {
    const char* name;
    const char* value;
    const char* text;
  };
  for (const bad_case& b : {bad_case{"bpm", "0", " wants a number of beats per minute from 1 to 1000"},
                            bad_case{"bpm", "1000.5", " wants a number of beats per minute from 1 to 1000"},
                            bad_case{"bpm", "fast", " wants a number of beats per minute from 1 to 1000"},
                            bad_case{"steps-per-beat", "65", " wants a whole number from 1 to 64"},
                            bad_case{"steps-per-beat", "2.5", " wants a whole number from 1 to 64"}}) {
    const std::unique_ptr<drumwav_check_options, check_options_deleter> o(drumwav_check_options_create());
    drumwav_error e{};
    EXPECT_EQ(drumwav_check_options_set(o.get(), b.name, b.value, &e), DRUMWAV_INVALID_ARGUMENT);
    EXPECT_EQ(std::string(e.message), b.name + std::string(b.text));
    const auto run = testing_support::run({DRUMWAV_CHECK_EXE, "--" + std::string(b.name), b.value, "-"},
                                          testing_support::input("len 10 0 0\n"));
    EXPECT_EQ(run.status, 4);
    EXPECT_TRUE(run.out.starts_with("drumwav-check: --" + std::string(b.name) + b.text + "\n")) << run.out;
  }
  const std::unique_ptr<drumwav_check_options, check_options_deleter> o(drumwav_check_options_create());
  drumwav_error e{};
  EXPECT_EQ(drumwav_check_options_set(o.get(), "grid", "1", &e), DRUMWAV_INVALID_ARGUMENT);
  EXPECT_STREQ(e.message, "unknown option grid");
}

// drumwav-import's conversion with options set by name, against the
// program given the same options.
TEST(Import, EqualsTheProgram) {
  struct import_case {
    std::string file;
    std::vector<named> options;
  };
  const std::vector<import_case> cases = {
      {"rock.tab", {}},
      {"rock.tab", {{"bpm", "100"}, {"gain", "0.5"}}},
      {"rock.tab", {{"swing", "8:60"}, {"meter", "3/4"}}},
      {"shuffle.tab", {{"length", "s_sd=150"}, {"length", "s_bd=20"}, {"len", "4000"}}},
      {"shuffle.tab", {{"gain", "fit"}, {"from", "tab"}}},
      {"groove.mid", {{"channel", "all"}, {"start", "500"}}},
      {"groove.mid", {{"map", "36=s_sd"}, {"map", "36=s_hho"}}},
      {"groove.mid", {{"from", "tab"}}},
  };
  for (const import_case& c : cases) {
    const std::string path = (std::filesystem::path(DRUMWAV_EXAMPLES_DIR) / c.file).string();
    const std::string bytes = read_text(path);
    const auto run =
        testing_support::run(argv_of(DRUMWAV_IMPORT_EXE, c.options, path), testing_support::no_input());
    const import_options_ptr o(drumwav_import_options_create());
    ASSERT_NE(o, nullptr);
    for (const named& n : c.options) {
      drumwav_error e{};
      ASSERT_EQ(drumwav_import_options_set(o.get(), n.name.c_str(), n.value.c_str(), &e), DRUMWAV_OK)
          << e.message;
    }
    drumwav_error err{};
    const result_ptr m(drumwav_import(bytes.data(), bytes.size(), o.get(), path.c_str(), &err));
    ASSERT_NE(m, nullptr) << err.message;
    EXPECT_EQ(drumwav_exit_status(DRUMWAV_IMPORTER, drumwav_result_status(m.get())), run.status) << c.file;
    EXPECT_EQ(err.status, drumwav_result_status(m.get()));
    EXPECT_EQ(bytes_of(m.get()), run.out) << c.file;
    EXPECT_EQ(diagnostics_of(m.get()), run.err) << c.file;
    EXPECT_EQ(drumwav_result_finding_count(m.get()), 0U);
  }

  // An input that cannot be converted: a result with the program's status
  // and diagnostics, the error naming the first one.
  const std::string junk = "\x01\x02 not a tab";
  drumwav_error err{};
  const result_ptr m(drumwav_import(junk.data(), junk.size(), nullptr, "junk", &err));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(drumwav_result_status(m.get()), DRUMWAV_IMPORT_FAILED);
  EXPECT_EQ(err.status, DRUMWAV_IMPORT_FAILED);
  EXPECT_NE(err.message[0], '\0');
  EXPECT_EQ(diagnostics_of(m.get()).rfind(err.message, 0), 0U);
  EXPECT_EQ(bytes_of(m.get()), "");
}

// A refused option leaves the options as they were; names may be written as
// the command line writes them; unknown names and null arguments are
// refused.
TEST(Options, SetByName) {
  const std::string path = (std::filesystem::path(DRUMWAV_EXAMPLES_DIR) / "rock.tab").string();
  const std::string bytes = read_text(path);
  const import_options_ptr o(drumwav_import_options_create());
  drumwav_error e{};
  ASSERT_EQ(drumwav_import_options_set(o.get(), "--bpm", "90", &e), DRUMWAV_OK);
  EXPECT_EQ(drumwav_import_options_set(o.get(), "bpm", "0", &e), DRUMWAV_INVALID_ARGUMENT);
  EXPECT_EQ(drumwav_import_options_set(o.get(), "meter", "3/5", &e), DRUMWAV_INVALID_ARGUMENT);
  const result_ptr m(drumwav_import(bytes.data(), bytes.size(), o.get(), path.c_str(), nullptr));
  const auto run =
      testing_support::run({DRUMWAV_IMPORT_EXE, "--bpm", "90", path}, testing_support::no_input());
  EXPECT_EQ(bytes_of(m.get()), run.out);

  EXPECT_EQ(drumwav_import_options_set(o.get(), "tempo", "90", &e), DRUMWAV_INVALID_ARGUMENT);
  EXPECT_STREQ(e.message, "unknown option tempo");
  EXPECT_EQ(drumwav_import_options_set(o.get(), "help", "x", &e), DRUMWAV_INVALID_ARGUMENT);
  EXPECT_EQ(drumwav_import_options_set(o.get(), "bpm", nullptr, &e), DRUMWAV_INVALID_ARGUMENT);
  EXPECT_EQ(drumwav_import_options_set(nullptr, "bpm", "90", &e), DRUMWAV_INVALID_ARGUMENT);

  const export_options_ptr x(drumwav_export_options_create());
  // The program's outputs are the calls' choice, not options.
  for (const char* output : {"midi", "labels", "--midi"}) {
    EXPECT_EQ(drumwav_export_options_set(x.get(), output, "-", &e), DRUMWAV_INVALID_ARGUMENT);
    EXPECT_EQ(std::string(e.message), "unknown option " + std::string(output));
  }
  EXPECT_EQ(drumwav_export_options_set(x.get(), "bpm", nullptr, &e), DRUMWAV_INVALID_ARGUMENT);
}

struct groove_options_deleter {
  void operator()(drumwav_groove_options* o) const { drumwav_groove_options_free(o); }
};
using groove_options_ptr = std::unique_ptr<drumwav_groove_options, groove_options_deleter>;

// Every bad value of tests/option_errors.tsv and tests/groove_option_errors.tsv
// gives the same text through the command line ("--NAME: TEXT" after the
// program's name) and the C API ("NAME: TEXT").
TEST(Options, OneMessageThroughEveryDoor) {
  int rows = 0;
  for (const char* path : {DRUMWAV_OPTION_ERRORS, DRUMWAV_GROOVE_OPTION_ERRORS}) {
    std::ifstream table(path);
    ASSERT_TRUE(table) << path;
    for (std::string line; std::getline(table, line);) {
      if (line.empty() || line[0] == '#') {
        continue;
      }
      std::vector<std::string> f;
      std::istringstream cells(line);
      for (std::string cell; std::getline(cells, cell, '\t');) {
        f.push_back(cell);
      }
      ASSERT_EQ(f.size(), 4U) << line;
      const std::string& program = f[0];
      const std::string& name = f[1];
      const std::string& value = f[2];
      const std::string& text = f[3];
      const std::string spelled = std::string(name).append(": ").append(text);  // as the C API spells it
      struct door {
        const char* exe;
        drumwav_program program;
      };
      const door d = program == "drumwav-import"   ? door{DRUMWAV_IMPORT_EXE, DRUMWAV_IMPORTER}
                     : program == "drumwav-export" ? door{DRUMWAV_EXPORT_EXE, DRUMWAV_EXPORTER}
                                                   : door{DRUMWAV_GROOVE_EXE, DRUMWAV_GROOVER};
      ASSERT_TRUE(d.program != DRUMWAV_GROOVER || program == "drumwav-groove") << line;

      const auto run = testing_support::run({d.exe, "--" + name, value}, testing_support::input(""));
      EXPECT_EQ(run.status, drumwav_exit_status(d.program, DRUMWAV_INVALID_ARGUMENT));
      EXPECT_EQ(run.err.substr(0, run.err.find('\n')), std::string(program).append(": --").append(spelled));

      drumwav_error e{};
      int status = 0;
      if (d.program == DRUMWAV_IMPORTER) {
        const import_options_ptr o(drumwav_import_options_create());
        status = drumwav_import_options_set(o.get(), name.c_str(), value.c_str(), &e);
      } else if (d.program == DRUMWAV_EXPORTER) {
        const export_options_ptr o(drumwav_export_options_create());
        status = drumwav_export_options_set(o.get(), name.c_str(), value.c_str(), &e);
      } else {
        const groove_options_ptr o(drumwav_groove_options_create());
        status = drumwav_groove_options_set(o.get(), name.c_str(), value.c_str(), &e);
      }
      EXPECT_EQ(status, DRUMWAV_INVALID_ARGUMENT) << line;
      EXPECT_EQ(e.status, DRUMWAV_INVALID_ARGUMENT);
      EXPECT_EQ(std::string(e.message), spelled);
      ++rows;
    }
  }
  EXPECT_GT(rows, 0);
}

// drumwav_groove gives drumwav-groove's bytes for the same options; a
// refused value leaves the options as they were; the styles are the
// program's list.
TEST(Groove, EqualsTheProgram) {
  const groove_options_ptr o(drumwav_groove_options_create());
  ASSERT_NE(o, nullptr);
  drumwav_error e{};
  for (const named& n : std::vector<named>{
           {"style", "hip-hop"}, {"--seed", "123"}, {"bpm", "85-95"}, {"ghosts", "0.8"}, {"bars", "3"}}) {
    ASSERT_EQ(drumwav_groove_options_set(o.get(), n.name.c_str(), n.value.c_str(), &e), DRUMWAV_OK) << n.name;
  }
  EXPECT_EQ(drumwav_groove_options_set(o.get(), "bars", "99", &e), DRUMWAV_INVALID_ARGUMENT);
  const result_ptr g(drumwav_groove(o.get(), &e));
  ASSERT_NE(g, nullptr) << e.message;
  EXPECT_EQ(drumwav_result_status(g.get()), DRUMWAV_OK);
  std::size_t size = 0;
  const auto* bytes = static_cast<const char*>(drumwav_result_bytes(g.get(), &size));
  const auto run = testing_support::run({DRUMWAV_GROOVE_EXE, "--style", "hip-hop", "--seed", "123", "--bpm",
                                         "85-95", "--ghosts", "0.8", "--bars", "3"},
                                        testing_support::input(""));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(std::string(bytes, size), run.out);
  // NULL options: the defaults, as the program without options.
  const result_ptr d(drumwav_groove(nullptr, &e));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(static_cast<const char*>(drumwav_result_bytes(d.get(), nullptr)),
            testing_support::run({DRUMWAV_GROOVE_EXE}, testing_support::input("")).out);

  // Bars that do not fit at the tempo: no result, the program's words.
  const groove_options_ptr slow(drumwav_groove_options_create());
  drumwav_groove_options_set(slow.get(), "bpm", "40", &e);
  drumwav_groove_options_set(slow.get(), "bars", "2", &e);
  EXPECT_EQ(drumwav_groove(slow.get(), &e), nullptr);
  EXPECT_EQ(e.status, DRUMWAV_INVALID_ARGUMENT);
  EXPECT_STREQ(
      e.message,
      "2 bars of rock at 40 bpm last more than the 10 seconds the buffer holds: bars 1 at most, or a "
      "faster bpm");
  EXPECT_EQ(drumwav_groove_options_set(nullptr, "bpm", "90", &e), DRUMWAV_INVALID_ARGUMENT);
  EXPECT_EQ(drumwav_groove_options_set(o.get(), "bpm", nullptr, &e), DRUMWAV_INVALID_ARGUMENT);

  std::istringstream list(
      testing_support::run({DRUMWAV_GROOVE_EXE, "--list-styles"}, testing_support::input("")).out);
  std::size_t i = 0;
  for (std::string line; std::getline(list, line); ++i) {
    ASSERT_LT(i, drumwav_groove_style_count()) << line;
    EXPECT_EQ(line.substr(0, line.find(' ')), drumwav_groove_style_name(i));
    EXPECT_TRUE(line.ends_with(drumwav_groove_style_description(i))) << line;
  }
  EXPECT_EQ(i, drumwav_groove_style_count());
  EXPECT_GE(i, 12U);
  EXPECT_EQ(drumwav_groove_style_name(drumwav_groove_style_count()), nullptr);
  EXPECT_EQ(drumwav_groove_style_description(drumwav_groove_style_count()), nullptr);
}

#ifndef DRUMWAV_UNDER_ASAN
// The status call gives in a child process whose address space may grow by
// only 64 KB: what the library makes of std::bad_alloc.
template <class Call>
int status_short_of_memory(Call call) {
  const pid_t pid = fork();
  if (pid == 0) {
    malloc_trim(0);  // the heap's free memory back to the system: the limit is felt at once
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    statm >> pages;
    const rlim_t limit =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64U << 10U);
    const rlimit r{limit, limit};
    setrlimit(RLIMIT_AS, &r);
    _exit(call());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Out of memory, every call that makes a result returns a status, never an
// abort: std::bad_alloc becomes DRUMWAV_NO_MEMORY.
TEST(Guard, OutOfMemoryIsAStatus) {
  const std::string script = read_text(std::filesystem::path(DRUMWAV_EXAMPLES_DIR) / "breakbeat.txt");
  // A tab of many systems, whose hits the importer lists.
  std::string tab;
  for (int k = 0; k < 400; ++k) {
    tab += read_text(std::filesystem::path(DRUMWAV_EXAMPLES_DIR) / "rock.tab") + "\n";
  }
  const auto status_of = [](drumwav_result* r, const drumwav_error& e) {
    const int status = r == nullptr ? e.status : 100 + drumwav_result_status(r);
    drumwav_result_free(r);
    return status;
  };
  EXPECT_EQ(status_short_of_memory([&] {
              drumwav_error e{};
              return status_of(drumwav_check(script.data(), script.size(), nullptr, nullptr, &e), e);
            }),
            DRUMWAV_NO_MEMORY);
  EXPECT_EQ(status_short_of_memory([&] {
              drumwav_error e{};
              return status_of(drumwav_import(tab.data(), tab.size(), nullptr, nullptr, &e), e);
            }),
            DRUMWAV_NO_MEMORY);
  EXPECT_EQ(status_short_of_memory([&] {
              drumwav_error e{};
              return status_of(drumwav_export_midi(script.data(), script.size(), nullptr, nullptr, &e), e);
            }),
            DRUMWAV_NO_MEMORY);
}
#endif

// The line of drumwav-export's "NAME:LINE: error: ..." for a script that
// stops, 0 when its diagnostics hold none.
std::int64_t error_line(const std::string& diagnostics, const std::string& name) {
  const std::string head = name + ":";
  for (std::size_t at = diagnostics.find(head); at != std::string::npos;
       at = diagnostics.find(head, at + 1)) {
    const std::size_t digits = at + head.size();
    const std::size_t colon = diagnostics.find(':', digits);
    if (colon != std::string::npos && diagnostics.compare(colon, 8, ": error:") == 0 && colon > digits) {
      return std::stoll(diagnostics.substr(digits, colon - digits));
    }
  }
  return 0;
}

// Every export of the C calls is drumwav-export's: the MIDI file at several
// tempi (a division of one sample a tick, ticks shorter than a sample, slow
// tempi), both forms of labels, the status and the diagnostics, on the
// examples and generated scripts, among them some that stop drumwav.
TEST(Export, EqualsTheProgram) {
  const testing_support::temp_dir dir;
  struct export_case {
    bool labels;
    std::vector<named> options;
  };
  const std::vector<export_case> cases = {
      {false, {}},
      {false, {{"bpm", "100"}}},
      {false, {{"bpm", "92.5"}}},
      {false, {{"bpm", "7.125"}}},
      {true, {}},
      {true, {{"labels-format", "csv"}}},
      {true, {{"labels-format", "tsv"}}},
  };
  // The corpus, and generated scripts cut by a line without a space at a
  // line that depends on the seed (what remains of a script after its stop
  // must not be exported).
  std::vector<std::string> scripts = corpus(40);
  for (int seed = 1; seed <= 8; ++seed) {
    std::string script = make_script(static_cast<std::uint64_t>(seed) + 9000, script_shape{false});
    std::size_t at = 0;
    for (int k = 0; k < 3 * seed && at != std::string::npos; ++k) {
      at = script.find('\n', at + 1);
    }
    script.insert(at == std::string::npos ? script.size() : at + 1, "stop\n");
    scripts.push_back(script);
  }
  const std::string path = dir.file("beat.txt");
  int stopped = 0;
  for (const std::string& script : scripts) {
    testing_support::write_file(path, script);
    for (const export_case& c : cases) {
      const auto run = testing_support::run(
          argv_of(DRUMWAV_EXPORT_EXE, c.options, path, {c.labels ? "--labels" : "--midi", "-"}),
          testing_support::no_input());
      const export_options_ptr o(drumwav_export_options_create());
      for (const named& n : c.options) {
        ASSERT_EQ(drumwav_export_options_set(o.get(), n.name.c_str(), n.value.c_str(), nullptr), DRUMWAV_OK);
      }
      drumwav_error err{};
      const result_ptr x(
          c.labels ? drumwav_export_labels(script.data(), script.size(), o.get(), path.c_str(), &err)
                   : drumwav_export_midi(script.data(), script.size(), o.get(), path.c_str(), &err));
      ASSERT_NE(x, nullptr) << err.message;
      const int status = drumwav_result_status(x.get());
      ASSERT_EQ(drumwav_exit_status(DRUMWAV_EXPORTER, status), run.status) << script;
      EXPECT_EQ(bytes_of(x.get()), run.out) << script;
      EXPECT_EQ(diagnostics_of(x.get()), run.err) << script;
      if (run.status == 0) {
        EXPECT_EQ(err.status, DRUMWAV_OK);
        // A MIDI file always has its header; labels may be empty.
        EXPECT_TRUE(c.labels || !run.out.empty());
      } else {
        // The script stops drumwav: the error is a render's, at the line
        // the program names.
        EXPECT_EQ(status, DRUMWAV_DATA_MISSING);
        EXPECT_EQ(err.status, DRUMWAV_DATA_MISSING) << run.err;
        EXPECT_STREQ(err.message, "error : data missing");
        EXPECT_EQ(err.line, error_line(run.err, path)) << run.err;
        EXPECT_GT(err.line, 0);
        stopped += c.options.empty() && !c.labels ? 1 : 0;
      }
    }
  }
  // The cut scripts stop, but for one whose stop line comes after a Ctrl-Z
  // (the end of drumwav's input).
  EXPECT_GE(stopped, 6);
}

// A stop at a known line gives the render's error and a result with no
// bytes; a quiet script exports an empty file's worth; refused arguments
// give no result and a message.
TEST(Export, ErrorsAreValues) {
  struct stop_case {
    std::string script;
    std::int64_t line;
  };
  const export_options_ptr csv(drumwav_export_options_create());
  ASSERT_EQ(drumwav_export_options_set(csv.get(), "labels-format", "csv", nullptr), DRUMWAV_OK);
  for (const stop_case& c : std::vector<stop_case>{{"x", 1},
                                                   {"len 1000 0 0\ns_bd 0 100 1\ns_sd\n", 3},
                                                   {"len 1000 0 0\r\n\r\ns_bd\ts\n", 3},
                                                   {"len 100 0 0\nlen", 2}}) {
    for (int labels = 0; labels <= 1; ++labels) {
      drumwav_error err{};
      const result_ptr x(
          labels != 0 ? drumwav_export_labels(c.script.data(), c.script.size(), csv.get(), nullptr, &err)
                      : drumwav_export_midi(c.script.data(), c.script.size(), nullptr, nullptr, &err));
      ASSERT_NE(x, nullptr);
      EXPECT_EQ(drumwav_result_status(x.get()), DRUMWAV_DATA_MISSING);
      EXPECT_TRUE(bytes_of(x.get()).empty());
      EXPECT_EQ(err.status, DRUMWAV_DATA_MISSING);
      EXPECT_EQ(err.line, c.line) << c.script;
      EXPECT_STREQ(err.message, "error : data missing");
      // The diagnostics name the script "<script>" when no name is given.
      EXPECT_EQ(error_line(diagnostics_of(x.get()), "<script>"), c.line);
    }
  }

  // No hit heard: empty labels, a MIDI file of no notes, each with the
  // program's warning; an empty script and a null one with size 0 alike.
  for (const char* quiet : {"", "s_bd 0 100 1\n", static_cast<const char*>(nullptr)}) {
    const std::size_t n = quiet == nullptr ? 0 : std::strlen(quiet);
    drumwav_error err{};
    const result_ptr labels(drumwav_export_labels(quiet, n, nullptr, nullptr, &err));
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(err.status, DRUMWAV_OK);
    EXPECT_EQ(bytes_of(labels.get()), "");
    const auto run = testing_support::run({DRUMWAV_EXPORT_EXE, "--midi", "-"},
                                          testing_support::input(quiet == nullptr ? "" : quiet));
    const result_ptr midi(drumwav_export_midi(quiet, n, nullptr, "<stdin>", &err));
    ASSERT_NE(midi, nullptr);
    EXPECT_EQ(bytes_of(midi.get()), run.out);
    EXPECT_EQ(diagnostics_of(midi.get()), run.err);
    EXPECT_NE(run.err.find("warning"), std::string::npos);
  }

  // The tempo's range ends are the program's.
  const std::string script = "len 1000 0 0\ns_bd 0 100 1\n";
  for (const char* bpm : {"4", "10000", "4.000", "9999.999"}) {
    const export_options_ptr o(drumwav_export_options_create());
    ASSERT_EQ(drumwav_export_options_set(o.get(), "bpm", bpm, nullptr), DRUMWAV_OK) << bpm;
    const result_ptr x(drumwav_export_midi(script.data(), script.size(), o.get(), nullptr, nullptr));
    ASSERT_NE(x, nullptr) << bpm;
    EXPECT_EQ(drumwav_result_status(x.get()), DRUMWAV_OK);
  }
  // Options that do not go with the call, as the program refuses them.
  drumwav_error e{};
  const export_options_ptr tempo(drumwav_export_options_create());
  ASSERT_EQ(drumwav_export_options_set(tempo.get(), "bpm", "100", nullptr), DRUMWAV_OK);
  EXPECT_EQ(drumwav_export_labels(script.data(), script.size(), tempo.get(), nullptr, &e), nullptr);
  EXPECT_EQ(e.status, DRUMWAV_INVALID_ARGUMENT);
  EXPECT_STREQ(e.message, "bpm goes with midi");
  EXPECT_EQ(drumwav_export_midi(script.data(), script.size(), csv.get(), nullptr, &e), nullptr);
  EXPECT_STREQ(e.message, "labels-format goes with labels");
  EXPECT_EQ(drumwav_export_midi(nullptr, 3, nullptr, nullptr, &e), nullptr);
  EXPECT_EQ(e.status, DRUMWAV_INVALID_ARGUMENT);
  EXPECT_EQ(drumwav_export_labels(nullptr, 3, nullptr, nullptr, &e), nullptr);
  EXPECT_EQ(e.status, DRUMWAV_INVALID_ARGUMENT);
  // A null result reads as nothing.
  std::size_t size = 7;
  EXPECT_EQ(drumwav_result_bytes(nullptr, &size), nullptr);
  EXPECT_EQ(size, 0U);
  EXPECT_EQ(drumwav_result_diagnostics(nullptr, nullptr), nullptr);
  EXPECT_EQ(drumwav_result_status(nullptr), DRUMWAV_INVALID_ARGUMENT);
  EXPECT_EQ(drumwav_result_finding_count(nullptr), 0U);
  drumwav_result_free(nullptr);
}

}  // namespace
