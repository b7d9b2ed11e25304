// The hit list every reader fills and the script writer prints: voices,
// exact times, the 10-second window and the diagnostics of one conversion.
#pragma once

#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "synth/constants.h"
#include "synth/voices.h"

namespace score {

// 128-bit integers hold exact times: a tab step's time is a fraction whose
// numerator can reach about 10^24, a MIDI time about 10^28 before scaling.
__extension__ using i128 = __int128;

// The voices, in the order in which hits at the same sample are printed;
// their command names are the script language's (script::name_of).
using voice = synth::voice;
using synth::voice_count;

// The command names of the voices as a choice: "s_bd, s_sd, s_hhc or s_hho".
std::string voice_choices();

// synth::samples_per_ms as the exact fraction num / den, for the integer
// arithmetic on exact times.
inline constexpr std::int64_t samples_per_ms_num = synth::sample_rate / std::gcd(synth::sample_rate, 1000);
inline constexpr std::int64_t samples_per_ms_den = 1000 / std::gcd(synth::sample_rate, 1000);
static_assert(static_cast<double>(samples_per_ms_num) / samples_per_ms_den == synth::samples_per_ms);

// An exact time or duration in milliseconds: num / den, den > 0.
struct exact_ms {
  i128 num = 0;
  i128 den = 1;
};

// floor(a / b) for b > 0.
i128 floor_div(i128 a, i128 b);

// The sample index of t: floor(samples_per_ms * t).
std::int64_t sample_floor(exact_ms t);

// A decimal number that drumwav, reading it as a single-precision value and
// converting it with trunc(samples_per_ms * x), maps to exactly sample_floor(t). The
// shortest decimal at or above t that does so, so that a time written exactly
// in decimal is printed as written. t must lie in 0 .. 10^6 ms.
std::string ms_text(exact_ms t);

// The same for a count of samples n: a number drumwav maps to n.
std::string samples_text(std::int64_t n);

// A count of thousandths as the shortest decimal: 120000 is "120", 92500
// "92.5".
std::string scaled_milli(std::int64_t milli);

// The 10-second window: the mix buffer's capacity, in samples and in ms.
inline constexpr std::int64_t window_samples = synth::capacity;
inline constexpr std::int64_t window_ms = window_samples * 1000 / synth::sample_rate;
static_assert(window_ms * synth::sample_rate == window_samples * 1000);
// At most this many hits are kept in the window (64 bytes each).
inline constexpr std::size_t max_hits = 100'000;

// A hit as a reader places it: its exact time and its sample, before any
// script line exists (script::hit is a script line's hit, in samples only).
struct placed_hit {
  exact_ms at;              // time from the window's start
  std::int64_t start = 0;   // sample_floor(at)
  std::int64_t length = 0;  // samples
  double ampl = 0;          // before the gain
  voice v = voice::bd;
  std::uint8_t part = 0;    // an open hi-hat is cut by the next hi-hat hit of its part
  std::uint32_t order = 0;  // input order, the last key of the sort (below max_hits)
};

// The messages of one conversion, in the compiler form.
class diagnostics {
 public:
  explicit diagnostics(std::string_view file) : file_(file) {}

  // "FILE:LINE: warning: m" and the like.
  void line_warning(std::int64_t line, std::string_view m) { add(line_place(line), "warning", m); }
  void line_error(std::int64_t line, std::string_view m) { add(line_place(line), "error", m); }
  // "FILE: byte N: error: m" and the like.
  void byte_warning(std::uint64_t at, std::string_view m) { add(byte_place(at), "warning", m); }
  void byte_error(std::uint64_t at, std::string_view m) { add(byte_place(at), "error", m); }
  // "FILE: warning: m": the whole input.
  void warning(std::string_view m) { add({}, "warning", m); }
  void error(std::string_view m) { add({}, "error", m); }
  void note(std::string_view m) { add({}, "note", m); }
  // An error of the file system, not of the input's content.
  void read_error(std::string_view m) {
    unreadable_ = true;
    add({}, "error", m);
  }
  // The input could not be read: errnum is the system's error number.
  void read_failed(int errnum) { read_error(std::string("cannot read: ") + std::strerror(errnum)); }

  bool failed() const { return failed_; }
  bool unreadable() const { return unreadable_; }
  const std::string& text() const { return text_; }

  // At most this many warnings and notes are kept, so that the text stays
  // bounded on any input; errors are always kept.
  static constexpr std::size_t max_messages = 1000;

 private:
  static std::string line_place(std::int64_t line);
  static std::string byte_place(std::uint64_t at);
  void add(const std::string& where, std::string_view level, std::string_view m);

  std::string file_;
  std::string text_;
  std::size_t messages_ = 0;
  bool failed_ = false;
  bool unreadable_ = false;
};

// Hits as the readers find them: the ones in the 10-second window from the
// chosen start are kept, the others counted.
class hit_list {
 public:
  hit_list(std::int64_t start_milli, diagnostics& d) : start_milli_(start_milli), diag_(d) {}

  // Adds a hit at absolute time t (ms). Returns false once the window holds
  // max_hits hits (an error has been reported).
  bool add(exact_ms t, voice v, double ampl, std::int64_t length, std::uint8_t part);
  // Counts hits known to lie outside the window without placing them.
  void add_outside(std::int64_t n) { outside_ += n; }
  // Whether absolute time t lies at or beyond the window's end.
  bool beyond(exact_ms t) const;
  // t from the window's start.
  exact_ms relative(exact_ms t) const;

  std::vector<placed_hit>& hits() { return hits_; }
  std::int64_t outside() const { return outside_; }
  std::int64_t start_milli() const { return start_milli_; }

 private:
  std::int64_t start_milli_;
  diagnostics& diag_;
  std::vector<placed_hit> hits_;
  std::int64_t outside_ = 0;
  std::uint32_t order_ = 0;
  bool full_ = false;
};

// Sorts the hits (by sample, then voice, then input order) and cuts each open
// hi-hat at the next hi-hat hit of its part.
void order_hits(std::vector<placed_hit>& hits);

// The end of the last hit to end, in samples, clamped to the window.
std::int64_t hits_end(const std::vector<placed_hit>& hits);

// The script of hits already ordered.
std::string script_text(const std::vector<placed_hit>& hits, std::int64_t len_samples, double gain);

// A decimal number without sign, at most three decimals, below 10^12, in
// thousandths; nullopt if s does not start with one. *used gets its length.
std::optional<std::int64_t> parse_milli(std::string_view s, std::size_t* used = nullptr);

// s as it can be shown in a message: control bytes, DEL and bytes that are no
// valid UTF-8 escaped ("\x00", "\r", "\t"), so that a NUL or a carriage
// return in the input neither cuts nor hides what follows.
std::string escaped(std::string_view s);

// ms/1000 to samples: floor(samples_per_ms * ms).
inline std::int64_t milli_to_samples(std::int64_t milli) { return sample_floor({milli, 1000}); }

}  // namespace score
