#include "groove/groove.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/peak.h"
#include "groove/random.h"
#include "score/hits.h"
#include "synth/constants.h"

namespace groove {

namespace {

using score::i128;
using score::placed_hit;
using synth::voice;

constexpr std::int64_t us_per_minute_milli = 60'000'000'000;  // microseconds a minute, times 1000
constexpr int bars_default = 4;
constexpr int phrase_bars = 4;
// A hit is never shorter than this, so that it is heard: moved earlier near
// the end of the loop if it must be. Samples (5 ms).
constexpr std::int64_t shortest_hit = 5 * synth::sample_rate / 1000;

// The most bars of style s that fit in the buffer at bpm_milli.
std::int64_t bars_that_fit(const style& s, std::int64_t bpm_milli) {
  return longest_us * bpm_milli / (static_cast<std::int64_t>(s.beats) * us_per_minute_milli);
}

int bars_of(const options& o) {
  const std::int64_t lo = o.bpm_lo_milli.value_or(o.s->bpm * 1000LL);
  return o.bars ? *o.bars : static_cast<int>(std::min<std::int64_t>(bars_default, bars_that_fit(*o.s, lo)));
}

// A step's digit ('1' to '9') as tenths, or -1 for any other character.
int digit(std::string_view row, int k) {
  if (static_cast<std::size_t>(k) >= row.size()) {
    return -1;
  }
  const char c = row[static_cast<std::size_t>(k)];
  return c >= '1' && c <= '9' ? c - '0' : -1;
}

// The generation of one groove: the hits placed so far and the draws.
class player {
 public:
  player(const options& o, random& rng, std::int64_t bpm_milli)
      : o_(o), s_(*o.s), rng_(rng), bpm_milli_(bpm_milli), bars_(bars_of(o)) {
    len_ = score::sample_floor(step_time(static_cast<std::int64_t>(bars_) * s_.steps * unit, 0));
  }

  std::int64_t len() const { return len_; }
  std::vector<placed_hit>& hits() { return hits_; }

  void play() {
    bool crash = false;  // the bar before ended with a fill
    for (int b = 0; b < bars_; ++b) {
      const bool phrase_end = (b + 1) % phrase_bars == 0 || b + 1 == bars_;
      int fill_from = s_.steps;
      if (phrase_end && rng_.chance(o_.fills_milli)) {
        const int beat = s_.steps / s_.beats;
        fill_from = s_.steps - (s_.beats > 1 && rng_.below(3) == 0 ? 2 * beat : beat);
      }
      for (int k = 0; k < s_.steps; ++k) {
        step(b, k, k >= fill_from, fill_from, crash && k == 0);
      }
      crash = fill_from < s_.steps;
    }
  }

 private:
  // Steps are counted in units of 1/unit of a step, so that swing moves an
  // offbeat by an exact fraction.
  static constexpr std::int64_t unit = 100'000;

  // The time of position units (steps times unit) from the start, moved by
  // us microseconds.
  score::exact_ms step_time(std::int64_t units, std::int64_t us) const {
    const i128 den = static_cast<i128>(bpm_milli_) * s_.steps * unit;
    const i128 num = static_cast<i128>(units) * s_.beats * us_per_minute_milli / 1000;
    // num / den ms, plus us / 1000 ms.
    return {num * 1000 + static_cast<i128>(us) * den, den * 1000};
  }

  void step(int b, int k, bool in_fill, int fill_from, bool crash) {
    std::int64_t units = static_cast<std::int64_t>(k) * unit;
    const std::int64_t swing = o_.swing_milli.value_or(s_.swing * 1000LL);
    if (s_.swing != 0 && k % 2 == 1) {
      units = static_cast<std::int64_t>(k - 1) * unit + 2 * swing;
    }
    units += static_cast<std::int64_t>(b) * s_.steps * unit;
    bool snare = false;
    for (const voice v : synth::all_voices) {
      const voice_steps& row = s_.bar[v];
      const int level = digit(row.level, k);
      if (level < 0) {
        continue;
      }
      const int chance = digit(row.chance, k);
      if (chance >= 0 && !rng_.chance(chance * 100LL)) {
        continue;
      }
      if (in_fill && v != voice::bd) {
        continue;  // the fill plays the snare and the hats rest
      }
      voice played = v;
      if (v == voice::hhc) {
        const int lift = digit(s_.lifts, k);
        if (crash || (lift > 0 && rng_.chance(lift * 100LL))) {
          played = voice::hho;
        }
      }
      snare = snare || v == voice::sd;
      add(units, played, crash && played == voice::hho ? 800 : level * 100LL);
    }
    if (in_fill) {
      // The snare louder towards the bar's end, the kick between.
      const int n = s_.steps - fill_from;
      const int i = k - fill_from;
      if (rng_.chance(700)) {
        add(units, voice::sd, 500 + (n > 1 ? 400LL * i / (n - 1) : 400));
      } else if (rng_.chance(400)) {
        add(units, voice::bd, 700);
      }
      return;
    }
    const int ghost = digit(s_.ghosts, k);
    if (!snare && ghost > 0 && rng_.chance(ghost * 100LL * o_.ghosts_milli / 1000)) {
      add(units, voice::sd, rng_.between(150, 250));
    }
  }

  // A hit at position units, of loudness milli thousandths before humanising.
  void add(std::int64_t units, voice v, std::int64_t milli) {
    std::int64_t us = 0;
    if (o_.humanize_us > 0) {
      us = rng_.between(-o_.humanize_us, o_.humanize_us);
      milli = milli * (1000 - rng_.between(0, 100)) / 1000;
    }
    std::int64_t start = score::sample_floor(step_time(units, us));
    start = std::clamp<std::int64_t>(start, 0, len_ - shortest_hit);
    placed_hit h;
    h.at = {static_cast<i128>(start) * score::samples_per_ms_den, score::samples_per_ms_num};
    h.start = start;
    h.length = std::min<std::int64_t>(s_.length_ms[v] * synth::sample_rate / 1000, len_ - start);
    h.ampl = static_cast<double>(milli) / 1000.0;
    h.v = v;
    h.order = static_cast<std::uint32_t>(hits_.size());
    hits_.push_back(h);
  }

  const options& o_;
  const style& s_;
  random& rng_;
  std::int64_t bpm_milli_;
  int bars_;
  std::int64_t len_ = 0;
  std::vector<placed_hit> hits_;
};

}  // namespace

std::string too_long(const options& o, std::string_view prefix) {
  const std::int64_t lo = o.bpm_lo_milli.value_or(o.s->bpm * 1000LL);
  const std::int64_t fit = bars_that_fit(*o.s, lo);
  if (!o.bars || *o.bars <= fit) {
    return {};
  }
  const std::string p(prefix);
  return std::to_string(*o.bars) + " bars of " + std::string(o.s->name) + " at " + score::scaled_milli(lo) +
         " bpm last more than the 10 seconds the buffer holds: " + p + "bars " + std::to_string(fit) +
         " at most, or a faster " + p + "bpm";
}

std::string generate(const options& o) {
  random rng(o.seed);
  const std::int64_t lo = o.bpm_lo_milli.value_or(o.s->bpm * 1000LL);
  const std::int64_t hi = o.bpm_hi_milli.value_or(lo);
  player p(o, rng, rng.between(lo, hi));
  p.play();
  return fitted_script(p.hits(), p.len());
}

std::string fitted_script(std::vector<score::placed_hit>& hits, std::int64_t len) {
  score::order_hits(hits);
  // Full loudness unless the mix would wrap: then a gain in thousandths
  // aimed from the exact mix's peak, lowered until no sample wraps.
  std::int64_t gain = 1000;
  for (;;) {
    std::string script = score::script_text(hits, len, static_cast<double>(gain) / 1000.0);
    const check::mix_peak m = check::exact_peak(script);
    if (m.wrapped == 0 || gain <= 1) {
      return script;
    }
    gain = std::min(gain - std::max<std::int64_t>(1, gain / 100), gain * synth::sample_max / m.peak);
  }
}

}  // namespace groove
