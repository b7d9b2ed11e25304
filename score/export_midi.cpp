// The MIDI half of drumwav-export: velocities, the tempo and division that
// keep every start on its sample, and the file's bytes.

#include <algorithm>
#include <cmath>

#include "score/export.h"

namespace score {

velocity velocity_of(float ampl) {
  // Within 1 .. 127 exactly when ampl * 127 rounds into it; NaN is clamped
  // too (the script's numbers cannot be NaN, but the type can).
  const double scaled = static_cast<double>(ampl) * max_velocity;
  if (!(scaled >= 0.5)) {
    return {1, true};
  }
  if (scaled >= max_velocity + 0.5) {
    return {static_cast<std::uint8_t>(max_velocity), true};
  }
  return {static_cast<std::uint8_t>(std::lround(scaled)), false};
}

std::int64_t sample_at(std::int64_t tick, const midi_timing& t) {
  // The importer's time of a tick under one tempo from tick 0: tick * us /
  // tpq microseconds, that is tick * us / (1000 * tpq) ms.
  return sample_floor(
      {static_cast<i128>(tick) * t.us_per_quarter, static_cast<i128>(1000) * t.ticks_per_quarter});
}

std::int64_t tick_at_or_after(std::int64_t sample, const midi_timing& t) {
  // sample_at(k) >= sample  <=>  k * us * num >= sample * 1000 * tpq * den
  // (num / den = samples per ms): the ceiling of the quotient.
  const i128 a = static_cast<i128>(sample) * 1000 * t.ticks_per_quarter * samples_per_ms_den;
  const i128 b = static_cast<i128>(t.us_per_quarter) * samples_per_ms_num;
  return static_cast<std::int64_t>(-floor_div(-a, b));
}

std::int64_t tick_of(std::int64_t sample, const midi_timing& t) {
  const std::int64_t k = tick_at_or_after(sample, t);
  if (k > 0 && sample_at(k, t) != sample && sample - sample_at(k - 1, t) < sample_at(k, t) - sample) {
    return k - 1;
  }
  return k;
}

namespace {

constexpr std::int64_t us_per_minute = 60'000'000;
constexpr std::int64_t us_per_second = 1'000'000;

// Whether every start lands on its own sample. The start that failed the
// previous division is tried first: divisions next to each other mostly
// fail on the same one.
bool all_exact(std::span<const std::int32_t> starts, const midi_timing& t, std::size_t& last_failed) {
  if (last_failed < starts.size() &&
      sample_at(tick_at_or_after(starts[last_failed], t), t) != starts[last_failed]) {
    return false;
  }
  for (std::size_t k = 0; k < starts.size(); ++k) {
    if (sample_at(tick_at_or_after(starts[k], t), t) != starts[k]) {
      last_failed = k;
      return false;
    }
  }
  return true;
}

}  // namespace

midi_timing choose_timing(std::int64_t bpm_milli, std::span<const std::int32_t> starts) {
  midi_timing t;
  // 60,000,000,000 thousandths of a microsecond per minute, rounded.
  const std::int64_t per_minute = us_per_minute * 1000;
  t.us_per_quarter = static_cast<std::uint32_t>((2 * per_minute + bpm_milli) / (2 * bpm_milli));
  // Samples per quarter note: us * sample_rate / 10^6.
  const std::int64_t scaled = static_cast<std::int64_t>(t.us_per_quarter) * synth::sample_rate;
  const std::int64_t ceiling = (scaled + us_per_second - 1) / us_per_second;
  if (ceiling <= max_ticks_per_quarter) {
    // A tick no longer than a sample: the first tick at or after a start's
    // sample still lies before the next sample. One tick is one sample when
    // the quotient is whole.
    t.ticks_per_quarter = static_cast<std::uint32_t>(ceiling);
    t.exact = true;
    return t;
  }
  // Ticks longer than a sample: the finest division that still has a tick
  // on the sample of every used start.
  std::size_t last_failed = starts.size();
  for (std::uint32_t tpq = max_ticks_per_quarter; tpq >= 1; --tpq) {
    t.ticks_per_quarter = tpq;
    if (all_exact(starts, t, last_failed)) {
      t.exact = true;
      return t;
    }
  }
  t.ticks_per_quarter = max_ticks_per_quarter;
  t.exact = false;
  return t;
}

namespace {

void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xFFFFU);
}

// A chunk's four-letter type.
void put_tag(std::vector<std::uint8_t>& b, std::string_view tag) {
  for (const char c : tag) {
    b.push_back(static_cast<std::uint8_t>(c));
  }
}

// A variable-length quantity: seven bits a byte, most significant first,
// the high bit on all but the last; at most four bytes, so v < 2^28. The
// exporter's ticks stay below that: every event lies within the 10-second
// buffer, at most 441,000 samples, and a tick is never much shorter than a
// sample (at most 442,667 ticks, at 10,000 bpm).
void put_varlen(std::vector<std::uint8_t>& b, std::uint32_t v) {
  std::array<std::uint8_t, 4> groups{};
  std::size_t n = 0;
  do {
    groups[n++] = static_cast<std::uint8_t>(v & 0x7FU);
    v >>= 7;
  } while (v != 0 && n < groups.size());
  while (n > 1) {
    b.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80U));
  }
  b.push_back(groups[0]);
}

struct event {
  std::int64_t tick;
  std::uint8_t on;  // 0 note-off, 1 note-on: note-offs first at a tick
  std::uint32_t order;
  std::uint8_t note;
  std::uint8_t velocity;
};

constexpr std::uint8_t note_on = 0x90;
constexpr std::uint8_t note_off = 0x80;
constexpr std::uint8_t release_velocity = 64;  // the customary value of a note-off without one

}  // namespace

std::vector<std::uint8_t> midi_file(std::span<const script::hit> hits, std::int32_t steps,
                                    const midi_timing& t) {
  std::vector<event> events;
  events.reserve(2 * hits.size());
  std::int64_t end = tick_of(steps, t);
  for (std::size_t k = 0; k < hits.size(); ++k) {
    const script::hit& h = hits[k];
    const std::uint8_t note = gm_note[h.voice];
    const std::int64_t on = tick_of(h.start, t);
    // A note sounding past the file's end is released at it, so that the
    // track can end at the file's length.
    const std::int64_t last = std::min<std::int64_t>(std::int64_t{h.start} + h.length, steps);
    const std::int64_t off = std::max(tick_of(last, t), on + 1);
    const auto order = static_cast<std::uint32_t>(k);
    events.push_back({on, 1, order, note, velocity_of(h.ampl).value});
    events.push_back({off, 0, order, note, release_velocity});
    end = std::max(end, off);
  }
  std::sort(events.begin(), events.end(), [](const event& a, const event& b) {
    if (a.tick != b.tick) {
      return a.tick < b.tick;
    }
    if (a.on != b.on) {
      return a.on < b.on;
    }
    return a.order < b.order;
  });

  std::vector<std::uint8_t> track;
  track.reserve(16 + 8 * events.size());
  // The tempo at tick 0.
  put_varlen(track, 0);
  track.insert(track.end(), {0xFF, 0x51, 0x03});
  track.push_back(static_cast<std::uint8_t>(t.us_per_quarter >> 16));
  put16(track, t.us_per_quarter & 0xFFFFU);
  std::int64_t at = 0;
  for (const event& e : events) {
    put_varlen(track, static_cast<std::uint32_t>(e.tick - at));
    at = e.tick;
    track.push_back(static_cast<std::uint8_t>((e.on != 0 ? note_on : note_off) | drum_channel));
    track.push_back(e.note);
    track.push_back(e.velocity);
  }
  put_varlen(track, static_cast<std::uint32_t>(end - at));
  track.insert(track.end(), {0xFF, 0x2F, 0x00});

  std::vector<std::uint8_t> file;
  file.reserve(22 + track.size());
  put_tag(file, "MThd");
  put32(file, 6);
  put16(file, 0);  // format 0
  put16(file, 1);  // one track
  put16(file, t.ticks_per_quarter);
  put_tag(file, "MTrk");
  put32(file, static_cast<std::uint32_t>(track.size()));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

}  // namespace score
