// The four voices: the sample values they must produce, and the properties
// that catch faults in their bookkeeping (noise draws, placement, mixing).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "reference.h"
#include "run_program.h"
#include "synth/voices.h"
#include "test_state.h"

namespace {

using testing_support::read_file;
using testing_support::run_drumwav;
using testing_support::samples_of;
using testing_support::temp_dir;

// Renders one voice as the first voice of a run into silence at index 0 and
// returns the first `length` samples.
std::vector<std::int16_t> render_alone(synth::renderer gen, std::int32_t length, double ampl) {
  synth::reset(rs());
  gen(rs(), 0, length, ampl);
  // Copied out before the second reset clears the buffer for the next user. The length must not be
  // negative, and one beyond the buffer is cut to its size.
  std::vector<std::int16_t> s(rs().os.begin(), rs().os.begin() + std::min(length, synth::capacity));
  synth::reset(rs());
  return s;
}

struct at {
  std::size_t offset;
  std::int16_t value;
};

struct voice_case {
  const char* what;
  synth::renderer gen;
  const char* name;  // command name, for the end-to-end run
  double ms;         // duration in ms giving `length`
  std::int32_t length;
  // Kept as a single, so the direct call and the program, which reads its numbers as floats, start
  // from the same amplitude.
  float ampl;
  std::vector<std::int16_t> first;  // the first values added
  std::vector<at> values;           // values at given offsets
  std::int16_t max;                 // largest and most negative value added
  std::int16_t min;
};

// One table for both the direct and the end-to-end test. The values wrap at 16 bits: the bass drum
// reaches 8728 at amplitude 1, so at amplitude 4 it is about 34912, which is stored as 34912 -
// 65536 = -30624. The one-sample open hi-hat is the sum of two draws at the same offset, -10666
// for the body and -10624 for the tail.
const std::vector<voice_case>& voice_cases() {
  static const std::vector<voice_case> cases = {
      {"bass drum 200 ms",
       synth::gen_bd,
       "s_bd",
       200,
       8820,
       1,
       {0, 92, 184, 275, 366, 457},
       {{182, 8728}, {183, 8728}, {184, 8728}, {185, 8728}, {624, -3807}},
       8728,
       -3807},
      {"bass drum at 0.6 rounded to single",
       synth::gen_bd,
       "s_bd",
       1000,
       44100,
       0.6F,
       {0},
       {{785, -3664}, {3081, 104}},
       0,
       0},
      {"bass drum wraps at amplitude 4",
       synth::gen_bd,
       "s_bd",
       200,
       8820,
       4,
       {0},
       {{182, -30623}, {183, -30621}, {184, -30621}, {185, -30624}},
       0,
       0},
      {"bass drum of one sample", synth::gen_bd, "s_bd", 0.03, 1, 1, {0}, {}, 0, 0},
      {"snare 300 ms",
       synth::gen_sd,
       "s_sd",
       300,
       13230,
       1,
       {-3145, -3020, -2396, -589, 1877, -1436},
       {{77, 7975}, {271, -6908}},
       7975,
       -6908},
      {"snare at 0.65 rounded to single",
       synth::gen_sd,
       "s_sd",
       300,
       13230,
       0.65F,
       {-2044, -1963, -1557, -383, 1220, -933},
       {{9, 2292}, {134, 3541}},
       0,
       0},
      {"closed hi-hat 100 ms",
       synth::gen_hhc,
       "s_hhc",
       100,
       4410,
       1,
       {-10666, -31916, -29991, -20740, -1372, 2989},
       {},
       0,
       0},
      {"open hi-hat 240 ms",
       synth::gen_hho,
       "s_hho",
       240,
       10584,
       1,
       {-10666, -31954, -30131, -20902, -1370, 3008},
       {},
       0,
       0},
      {"open hi-hat of one sample: body and tail", synth::gen_hho, "s_hho", 0.03, 1, 1, {-21290}, {}, 0, 0},
  };
  return cases;
}

// Compares the leading samples, then single offsets, then the extremes. The size check comes first
// because the slice below would otherwise run past the end; when it fails, it leaves this helper
// but not the calling loop.
void check_values(const voice_case& c, const std::vector<std::int16_t>& s, const std::string& where) {
  ASSERT_GE(s.size(), c.first.size()) << c.what << where;
  EXPECT_EQ(std::vector<std::int16_t>(s.begin(), s.begin() + static_cast<long>(c.first.size())), c.first)
      << c.what << where;
  for (const at& v : c.values) {
    EXPECT_EQ(s.at(v.offset), v.value) << c.what << where << " at offset " << v.offset;
  }
  // Both extremes at 0 mean that the row lists none, so the check is skipped.
  if (c.max != 0 || c.min != 0) {
    const auto [lo, hi] = std::minmax_element(s.begin(), s.end());
    EXPECT_EQ(*hi, c.max) << c.what << where;
    EXPECT_EQ(*lo, c.min) << c.what << where;
  }
}

TEST(Voices, ListedValues) {
  for (const voice_case& c : voice_cases()) {
    check_values(c, render_alone(c.gen, c.length, c.ampl), "");
  }
}

TEST(Voices, ListedValuesFromTheProgram) {
  temp_dir dir;
  for (const voice_case& c : voice_cases()) {
    const std::string out = dir.file("out.wav");
    char line[128];
    // 17 significant digits bring back the same double, so the program rounds to exactly the
    // single held in the table. The len line makes the output 10 seconds long, more than the
    // longest voice here needs.
    std::snprintf(line, sizeof line, "len 10000 0 0\n%s 0 %.17g %.17g\n", c.name, c.ms,
                  static_cast<double>(c.ampl));
    ASSERT_EQ(run_drumwav(out, line).status, 0) << c.what;
    auto s = samples_of(*read_file(out));
    // The file holds the whole 10 seconds; cutting it to the voice's length keeps the comparison
    // the same as for a direct render.
    s.resize(static_cast<std::size_t>(c.length));
    check_values(c, s, " (program)");
  }
}

TEST(Voices, AmplitudeIsRoundedToSingleFirst) {
  // The double nearest 0.65 and the single nearest it give the same voice.
  EXPECT_EQ(render_alone(synth::gen_sd, 13230, 0.65), render_alone(synth::gen_sd, 13230, 0.65F));
  EXPECT_EQ(render_alone(synth::gen_bd, 44100, 0.6), render_alone(synth::gen_bd, 44100, 0.6F));
}

TEST(Voices, OpenHiHatValueAtSplitIsBodyPlusTail) {
  // N = 10: body offsets 0..9 and the tail's single sample at offset 9. Compare
  // with the body alone, rendered by a long hat whose first 10 draws match.
  const auto s = render_alone(synth::gen_hho, 10, 1);
  // Back to the starting noise, so the draws below repeat those the rendered voice used.
  synth::reset(rs());
  const std::int32_t N = 10;
  std::vector<std::int16_t> body;
  std::int16_t t1 = 0;
  std::int16_t tail_first = 0;
  // Eleven draws for N = 10: draws 0 to 9 make the body, and draw 10 makes the tail.
  for (int i = 0; i <= 10; ++i) {
    const double n = synth::noise_value(synth::noise_rand(rs().noise));
    const std::int32_t k = synth::to_i32(32000.0 * n);
    if (i < 10) {
      // The level falls by half every N / 2.4 samples, so at i = 9 it is 0.5^2.16, about 0.22.
      const std::int32_t m = synth::to_i32(std::pow(0.5, (2.4 * i) / N) * k);
      // Narrowed to 16 bits before the division, which drops the fraction toward zero: -32000
      // becomes -10666.
      const auto t = static_cast<std::int16_t>(static_cast<std::int16_t>(m) / 3);
      // Each sample adds twice the previous filtered noise value, so t1 may only be updated after
      // this line.
      body.push_back(static_cast<std::int16_t>(t + 2 * t1));
      t1 = t;
    } else {
      // The tail's level is taken at 0.9 * (N - 1) = 8.1, not at its whole offset 9: 0.5^1.944,
      // about 0.26.
      const double L = std::pow(0.5, ((0.9 * (N - 1)) * 2.4) / N);
      tail_first = static_cast<std::int16_t>(static_cast<std::int16_t>(synth::to_i32(L * k)) / 3);
    }
  }
  // Offset 9 is the last one of the body and the first one of the tail, so the two are added
  // there, wrapping at 16 bits.
  body[9] = static_cast<std::int16_t>(body[9] + tail_first);
  EXPECT_EQ(s, body);
  synth::reset(rs());
}

struct draws_case {
  synth::renderer gen;
  std::int32_t length;
  // Equal to the length for the snare and the closed hi-hat, one more for the open hi-hat, and 0
  // for the bass drum and for lengths of 0 or less.
  std::uint64_t draws;
};

TEST(Voices, DrawExactlyTheirCountOfNoise) {
  const std::vector<draws_case> cases = {
      {synth::gen_bd, 8820, 0},       {synth::gen_sd, 13230, 13230}, {synth::gen_hhc, 4410, 4410},
      {synth::gen_hho, 10584, 10585}, {synth::gen_hho, 10, 11},      {synth::gen_hho, 1, 2},
      {synth::gen_sd, 0, 0},          {synth::gen_hhc, -5, 0},       {synth::gen_hho, 0, 0},
      {synth::gen_hho, -1, 0},
  };
  for (const draws_case& c : cases) {
    // Noise must be drawn for samples that fall outside the buffer too, or moving one voice would
    // change the sound of those after it. At -100000 even the longest voice ends before index 0.
    for (std::int32_t start : {0, -100000, 440000, 1000000}) {
      synth::reset(rs());
      rs().noise = 12345;
      c.gen(rs(), start, c.length, 1);
      // Saved before the state is set back to 12345. Skipping the expected number of draws from
      // there must then reach the same state.
      const std::uint64_t after = rs().noise;
      rs().noise = 12345;
      synth::noise_skip(rs().noise, c.draws);
      EXPECT_EQ(after, rs().noise) << "length " << c.length << " start " << start;
    }
  }
  synth::reset(rs());
}

TEST(Voices, NothingAddedForEmptyLength) {
  for (synth::renderer gen : {synth::gen_bd, synth::gen_sd, synth::gen_hhc, synth::gen_hho}) {
    // The last value is the smallest 32-bit integer, which overflows if it is negated or lowered
    // by one.
    for (std::int32_t length : {0, -1, -2147483647 - 1}) {
      synth::reset(rs());
      gen(rs(), 100, length, 1);
      EXPECT_TRUE(std::all_of(rs().os.begin(), rs().os.end(), [](std::int16_t v) { return v == 0; }));
    }
  }
  synth::reset(rs());
}

TEST(Voices, BassDrumDoublesAndNegates) {
  // Amplitude 3 is loud enough for the doubled drum to wrap: a peak near 26184 becomes 52368,
  // stored as -13168. Mixing that clipped instead would fail here.
  const auto once = render_alone(synth::gen_bd, 8820, 3);
  synth::reset(rs());
  synth::gen_bd(rs(), 0, 8820, 3);
  synth::gen_bd(rs(), 0, 8820, 3);
  for (std::size_t i = 0; i < once.size(); ++i) {
    ASSERT_EQ(rs().os[i], static_cast<std::int16_t>(2 * once[i])) << i;
  }
  const auto negated = render_alone(synth::gen_bd, 8820, -3);
  for (std::size_t i = 0; i < once.size(); ++i) {
    // Holds exactly because fractions are dropped toward zero on both sides; rounding down would
    // leave some values off by one.
    ASSERT_EQ(negated[i], static_cast<std::int16_t>(-once[i])) << i;
  }
  const auto silent = render_alone(synth::gen_bd, 8820, 0);
  EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](std::int16_t v) { return v == 0; }));
  synth::reset(rs());
}

TEST(Voices, BassDrumLeavesTheNoiseAlone) {
  const std::string without = "len 3000 0 0\ns_sd 0 300 1\ns_hhc 500 100 1\ns_hho 900 400 1\n";
  const std::string with = "len 3000 0 0\ns_sd 0 300 1\ns_bd 1500 200 1\ns_hhc 500 100 1\ns_hho 900 400 1\n";
  auto a = reference::render(without, script::commands);
  const auto b = reference::render(with, script::commands);
  // Adding the drum's own samples to the file without it gives the file with it.
  synth::reset(rs());
  // The start and length match the script line "s_bd 1500 200 1": 1500 ms is sample 66150 and 200
  // ms is 8820 samples.
  synth::gen_bd(rs(), 66150, 8820, 1);
  for (std::size_t i = 0; i < 132300; ++i) {
    // Samples follow the 44-byte header, low byte first, so sample i is at bytes 44 + 2i and 45 +
    // 2i. The sum is unsigned to wrap at 16 bits as the mixing does.
    const auto s = static_cast<std::uint16_t>(a[44 + 2 * i] | (a[45 + 2 * i] << 8));
    const auto sum = static_cast<std::uint16_t>(s + static_cast<std::uint16_t>(rs().os[i]));
    a[44 + 2 * i] = static_cast<std::uint8_t>(sum);
    a[45 + 2 * i] = static_cast<std::uint8_t>(sum >> 8);
  }
  // Any noise drawn by the drum would change the two hi-hats that follow it in the script, and the
  // files would differ there.
  EXPECT_EQ(a, b);
  synth::reset(rs());
}

TEST(Voices, NoiseVoicesShiftLaterNoise) {
  // A hi-hat after a noise voice of length N hears the noise from draw N on
  // (N + 1 for an open hi-hat).
  struct shift_case {
    synth::renderer gen;
    std::int32_t length;
    std::uint64_t shift;
  };
  for (const shift_case& c : {shift_case{synth::gen_sd, 13230, 13230},
                              shift_case{synth::gen_hho, 10584, 10585}, shift_case{synth::gen_hhc, 77, 77}}) {
    synth::reset(rs());
    // Placed from sample 200000 on, far from the 4410 samples compared below, so it affects them
    // only through the noise it draws.
    c.gen(rs(), 200000, c.length, 1);
    synth::gen_hhc(rs(), 0, 4410, 1);
    const std::vector<std::int16_t> after(rs().os.begin(), rs().os.begin() + 4410);
    synth::reset(rs());
    // Stands in for the earlier voice: the noise moves on by the same number of draws, but nothing
    // is mixed.
    synth::noise_skip(rs().noise, c.shift);
    synth::gen_hhc(rs(), 0, 4410, 1);
    EXPECT_EQ(after, std::vector<std::int16_t>(rs().os.begin(), rs().os.begin() + 4410));
  }
  synth::reset(rs());
}

TEST(Voices, PartlyOutsideTheBufferAddsTheInsidePart) {
  // A voice placed across either edge adds exactly the samples the same voice
  // adds at those offsets when placed inside, and draws the same noise.
  struct edge_case {
    synth::renderer gen;
    std::int32_t length;
  };
  for (const edge_case& c : {edge_case{synth::gen_bd, 8820}, edge_case{synth::gen_sd, 13230},
                             edge_case{synth::gen_hhc, 4410}, edge_case{synth::gen_hho, 10584}}) {
    synth::reset(rs());
    c.gen(rs(), 1000, c.length, 2);
    // The reference copy, taken where the whole voice fits. The noise state after it is what each
    // cut placement must also reach.
    const std::vector<std::int16_t> inside(rs().os.begin() + 1000, rs().os.begin() + 1000 + c.length);
    const std::uint64_t noise_after = rs().noise;
    // The cuts run from one sample outside to all but one when the voice starts early. At the end
    // of the buffer the same number is what stays inside.
    for (std::int32_t cut : {1, 2, 777, c.length - 1}) {
      synth::reset(rs());
      c.gen(rs(), -cut, c.length, 2);
      EXPECT_EQ(rs().noise, noise_after);
      for (std::int32_t i = cut; i < c.length; ++i) {
        // Offset i of the voice lands at index i - cut. With cut 777, a voice of 4410 samples
        // fills indexes 0 to 3632, and everything from 3633 on must stay zero.
        ASSERT_EQ(rs().os[i - cut], inside[i]) << "cut " << cut << " offset " << i;
      }
      ASSERT_TRUE(std::all_of(rs().os.begin() + (c.length - cut), rs().os.end(),
                              [](std::int16_t v) { return v == 0; }));
      synth::reset(rs());
      // Leaves room for exactly cut samples. The samples before start must stay zero, which
      // catches a voice that runs on at the front of the buffer.
      const std::int32_t start = synth::capacity - cut;
      c.gen(rs(), start, c.length, 2);
      EXPECT_EQ(rs().noise, noise_after);
      for (std::int32_t i = 0; i < cut; ++i) {
        ASSERT_EQ(rs().os[start + i], inside[i]) << "tail cut " << cut << " offset " << i;
      }
      ASSERT_TRUE(
          std::all_of(rs().os.begin(), rs().os.begin() + start, [](std::int16_t v) { return v == 0; }));
    }
  }
  synth::reset(rs());
}

TEST(Voices, AgreeWithTheStraightforwardRenderer) {
  // The scripts cover an ordinary mix, then voices across both ends with amplitudes far beyond 16
  // bits, then very short voices: 0.03 ms is one sample and 0.25 ms is 11.
  const std::vector<std::string> scripts = {
      "len 10000 0 0\ns_bd 0 200 1\ns_sd 100 300 0.8\ns_hhc 0 50 0.4\ns_hho 250 240 0.6\n",
      "len 10000 0 0\ns_hho -100 400 3\ns_hhc 9950 200 70000\ns_sd -50 120 -2\ns_bd 9990 30 200000\n",
      "s_sd 0 100 1\nlen 5000 0 0\ns_hhc 4999 10 1e9\ns_hho 1 0.03 1\ns_hho 2 0.25 1\n",
      // Repeated bass drums mix the kept values of the last one of their
      // length and amplitude: again, after another amplitude or length,
      // reaching further than the kept offsets (a drum cut short by the end
      // of the buffer first), starting before the buffer, and too long to
      // be kept.
      "len 10000 0 0\ns_bd 9900 200 0.9\ns_bd 0 200 0.9\ns_bd 500 200 0.9\ns_bd 1000 200 0.7\n"
      "s_bd 1500 200 0.9\ns_bd 2000 150 0.9\ns_bd 2500 200 0.9\ns_bd -50 200 0.9\n"
      "s_bd 3000 200 -0.9\ns_bd 3500 200 -0.0\ns_bd 4000 200 0\ns_bd 4500 3000 1\ns_bd 5000 3000 1\n",
  };
  for (const std::string& s : scripts) {
    // The same script is rendered through both command tables and the whole files are compared, so
    // a difference in the noise, the placement or the wrapping of any voice shows up.
    EXPECT_EQ(reference::render(s, script::commands), reference::render(s, reference::commands)) << s;
  }
}

TEST(Convert, ToI32TruncatesAndSaturates) {
  const double inf = std::numeric_limits<double>::infinity();
  // Converting a double that is out of range to an integer is undefined in C++, so the limits need
  // care. 2147483647.9 still fits once its fraction is dropped, while 2147483648.0 is the first
  // value held at the maximum. NaN gives 0.
  const std::vector<std::pair<double, std::int32_t>> cases = {
      {0.0, 0},
      {-0.0, 0},
      {0.999, 0},
      {-0.999, 0},
      {1.5, 1},
      {-1.5, -1},
      {2147483647.0, 2147483647},
      {2147483647.9, 2147483647},
      {2147483648.0, 2147483647},
      {-2147483648.0, -2147483647 - 1},
      {-2147483648.9, -2147483647 - 1},
      {-2147483649.0, -2147483647 - 1},
      {1e300, 2147483647},
      {-1e300, -2147483647 - 1},
      {inf, 2147483647},
      {-inf, -2147483647 - 1},
      {std::nan(""), 0},
  };
  for (const auto& [x, expected] : cases) {
    EXPECT_EQ(synth::to_i32(x), expected) << x;
  }
}

}  // namespace
