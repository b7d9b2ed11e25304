// Voices held back until the output is written, then rendered a window at a
// time, on several threads at once.
//
// While a hold_scope lives, a voice is not rendered when its line is read:
// its place, length, amplitude and the noise state at its start are kept and
// the noise source is advanced by its draws, exactly as rendering would leave
// it. The writer then renders the output one window of window_samples at a
// time into a small buffer that stays in cache (render_windows), each held
// voice mixing in only its part of the window (a hi-hat computes the sample
// before the window as well, which seeds its filter), and writes each window
// as it is finished. The ten-second buffer's pages are then never allocated,
// and the windows can be shared out among threads.
//
// The result is the same mix to the bit, whatever the windows and the
// threads: a voice's samples depend only on its own parameters and the noise
// state at its start, every renderer computes a window's part of a voice
// exactly as it computes the in-buffer part of the whole voice, and mixing
// adds modulo 65,536, whose result does not depend on the order of the
// additions.
#pragma once

#include <cstdint>
#include <functional>

#include "synth/per_thread.h"
#include "synth/voices.h"

namespace synth {

// Samples per window: 64 KiB of output, which stays in the second-level
// cache while the voices reaching it are mixed in.
inline constexpr std::int64_t window_samples = 32768;

// What a sample of each voice costs to render, in work units (about half a
// nanosecond each on the machines measured), for deciding how many threads
// a render is worth.
inline constexpr std::uint32_t bd_work = 1;   // read from its table
inline constexpr std::uint32_t sd_work = 6;   // sine, arctangent and noise
inline constexpr std::uint32_t hat_work = 2;  // enveloped noise

// Holds a voice back instead of rendering it, when a hold_scope is installed
// and no exact target is. render is the renderer itself (called again with
// the same arguments when the voice is rendered), draws the number of noise
// values it takes and work its cost per sample. Returns false when the
// caller must render the voice now. A voice that reaches no position of the
// buffer is not kept: only its draws are skipped.
bool hold(renderer render, std::int32_t start, std::int32_t length, double ampl, std::uint64_t draws,
          std::uint32_t work);

// Whether any voice is held back.
bool holding();

// Mixes the parts of the held voices at positions [lo, hi) into os, on this
// thread, and keeps none of them. The callers know that nothing reads the
// other positions' share of these voices: clear_os zeroes what lies below
// its count.
void settle(std::int64_t lo, std::int64_t hi);

// Every held voice mixed into os: os then holds what rendering each voice at
// once would have made.
inline void settle() { settle(0, capacity); }

// Drops every held voice without mixing it.
void drop_held();

// Stores in out[0 .. hi-lo) the output samples lo .. hi-1: os's values with
// every held voice reaching them mixed in. os is not changed and the voices
// stay held. Needs 0 <= lo <= hi <= capacity.
void render_window(std::int64_t lo, std::int64_t hi, std::int16_t* out);

// Receives the output's samples first .. first+count-1 (count at most
// window_samples), in a buffer it may change; returns false to stop.
using window_sink = std::function<bool(std::int64_t first, std::int16_t* samples, std::size_t count)>;

// Renders the output's samples 0 .. count-1 (os's values with every held
// voice reaching them mixed in) a window at a time and passes each window to
// put. In order on this thread unless `shared`; then the windows are shared
// out among as many threads as set_render_threads allows, and put is called
// from all of them at once, in any order. Fewer threads are used when the
// work is too small to repay starting one. os is not changed and the voices
// stay held. Returns false when a put did.
bool render_windows(std::int64_t count, bool shared, const window_sink& put);

// The most threads render_windows may use: n from 1 to max_render_threads,
// or 0 (the start value) for as many as the processors the process may run
// on, at most max_render_threads.
void set_render_threads(int n);

// While one lives, render_windows shares its windows among up to `threads`
// threads whatever the work (one for each window when there are enough),
// rather than one for about each millisecond of rendering: for tests, which
// render small scripts on several threads. At its end the previous settings
// return.
class forced_threads {
 public:
  explicit forced_threads(int threads);
  ~forced_threads();
  forced_threads(const forced_threads&) = delete;
  forced_threads& operator=(const forced_threads&) = delete;

 private:
  int previous_threads_;
  std::uint64_t previous_work_;
};

// Turns holding on or off for the code that follows, as a hold_scope does,
// for callers that keep the held voices' fate in their own hands.
void hold_voices(bool on);

// While one lives, voices are held back (see above). At its end every voice
// still held is mixed into os; a caller that no longer needs os calls
// drop_held first.
class hold_scope {
 public:
  hold_scope();
  ~hold_scope();
  hold_scope(const hold_scope&) = delete;
  hold_scope& operator=(const hold_scope&) = delete;

 private:
  bool previous_;
};

}  // namespace synth
