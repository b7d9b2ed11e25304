// Synthesis constants shared by the voices, each the double written in the
// formulas (computed in double arithmetic from the double nearest to pi).
#pragma once

#include <cstdint>

namespace synth {

// The output's one rate, and the buffer's capacity in samples.
inline constexpr std::int32_t sample_rate = 44100;  // samples per second
inline constexpr std::int32_t capacity = 441000;    // 10 s at sample_rate
// The 16-bit sample's range: its largest value, its smallest, and its half
// range, the magnitude of full scale (0 dBFS).
inline constexpr std::int32_t sample_max = 32767;
inline constexpr std::int32_t sample_min = -32768;
inline constexpr double half_range = 32768;  // 0 dBFS
// Samples per millisecond, the double 44.1 (0x40460CCCCCCCCCCD): the factor of
// every conversion of a script's times to sample indices.
inline constexpr double samples_per_ms = sample_rate / 1000.0;
static_assert(samples_per_ms == 44.1);

inline constexpr double hundred_pi = 314.1592653589793;      // 100*pi: 50 Hz
inline constexpr double two_forty_pi = 753.9822368615503;    // 240*pi: 120 Hz
inline constexpr double ten_over_pi = 3.183098861837907;     // 10/pi
inline constexpr double twenty_over_pi = 6.366197723675814;  // 20/pi
inline constexpr double two_over_pi = 0.6366197723675814;    // 2/pi
inline constexpr double unit_level = 32000.0;                // the level of amplitude 1
inline constexpr double rate = sample_rate;                  // samples per second, as a real

// Halvings of each decay over the voice's length: the decay at offset i is
// pow(0.5, (halvings*i)/length).
inline constexpr double bd_halvings = 24;
inline constexpr double sd_halvings = 18;
inline constexpr double hat_halvings = 24;        // the closed hi-hat and the open hi-hat's tail
inline constexpr double hho_body_halvings = 2.4;  // the open hi-hat's body

// The scale of both drums' output, 32000 * a * 10/pi, in the order the
// formula multiplies.
inline double drum_scale(float a) { return ((unit_level * a) * two_over_pi) * 5; }

}  // namespace synth
