#include "score/midi.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "script/commands.h"

namespace score {

namespace {

// General MIDI percussion, notes 35 to 81.
constexpr int gm_first = 35;
// Indexed by note minus gm_first, so the order is fixed: note 42 is index 7, "Closed Hi-Hat". The
// names serve the warnings; which voice plays a note is decided by gm_voice.
constexpr std::array<std::string_view, 47> gm_names = {"Acoustic Bass Drum",
                                                       "Bass Drum 1",
                                                       "Side Stick",
                                                       "Acoustic Snare",
                                                       "Hand Clap",
                                                       "Electric Snare",
                                                       "Low Floor Tom",
                                                       "Closed Hi-Hat",
                                                       "High Floor Tom",
                                                       "Pedal Hi-Hat",
                                                       "Low Tom",
                                                       "Open Hi-Hat",
                                                       "Low-Mid Tom",
                                                       "Hi-Mid Tom",
                                                       "Crash Cymbal 1",
                                                       "High Tom",
                                                       "Ride Cymbal 1",
                                                       "Chinese Cymbal",
                                                       "Ride Bell",
                                                       "Tambourine",
                                                       "Splash Cymbal",
                                                       "Cowbell",
                                                       "Crash Cymbal 2",
                                                       "Vibraslap",
                                                       "Ride Cymbal 2",
                                                       "Hi Bongo",
                                                       "Low Bongo",
                                                       "Mute Hi Conga",
                                                       "Open Hi Conga",
                                                       "Low Conga",
                                                       "High Timbale",
                                                       "Low Timbale",
                                                       "High Agogo",
                                                       "Low Agogo",
                                                       "Cabasa",
                                                       "Maracas",
                                                       "Short Whistle",
                                                       "Long Whistle",
                                                       "Short Guiro",
                                                       "Long Guiro",
                                                       "Claves",
                                                       "Hi Wood Block",
                                                       "Low Wood Block",
                                                       "Mute Cuica",
                                                       "Open Cuica",
                                                       "Mute Triangle",
                                                       "Open Triangle"};

std::string hex(std::uint8_t b) {
  std::array<char, 8> s{};
  std::snprintf(s.data(), s.size(), "0x%02X", b);
  return s.data();
}

// Joins numbers for a message: 1, 2 and 10 give "1, 2 and 10", a single number stands alone, and
// an empty vector gives an empty string.
std::string list(const std::vector<int>& v) {
  std::string s;
  for (std::size_t k = 0; k < v.size(); ++k) {
    s += (k == 0 ? "" : k + 1 == v.size() ? " and " : ", ") + std::to_string(v[k]);
  }
  return s;
}

// Notes that electronic kits send for the instruments drumwav has, besides
// the General MIDI ones, and the voice each is played with: the nearest.
struct kit_note {
  int note;
  std::string_view name;
};
constexpr std::array<kit_note, 5> kit_notes = {{
    {22, "closed hi-hat edge"},
    {26, "open hi-hat edge"},
    {37, "cross-stick"},
    {40, "snare rim"},
    {44, "pedal hi-hat"},
}};

// A time in ms, to three decimals (rounded down), for messages.
std::string ms_of(exact_ms t) {
  const i128 milli = floor_div(t.num * 1000, t.den);
  std::string s = std::to_string(static_cast<std::int64_t>(milli / 1000));
  if (milli % 1000 != 0) {
    std::string f = std::to_string(static_cast<std::int64_t>(1000 + milli % 1000)).substr(1);
    while (f.back() == '0') {
      f.pop_back();
    }
    s += "." + f;
  }
  return s;
}

constexpr int channel_count = 16;

// Tallies of notes are kept by channel (0 to 15), then note (0 to 127).
constexpr std::size_t tally_index(int channel, int note) {
  constexpr std::size_t notes = 128;
  return static_cast<std::size_t>(channel) * notes + static_cast<std::size_t>(note);
}

// A set-tempo event as the first pass met it. These are gathered track by track, so their ticks
// are out of order until build_tempo_map sorts them.
struct tempo_change {
  std::int64_t tick;
  std::uint32_t us_per_quarter;
};

// A stretch of the tempo map: from tick on, us_per_quarter, and the time at
// tick in units of 1/ticks_per_quarter microseconds.
struct tempo_segment {
  std::int64_t tick;
  // Wider than 64 bits because it sums products of a tick count, which may grow to max_tick, and a
  // 24-bit tempo.
  i128 units;
  std::uint32_t us_per_quarter;
};

// What one scan of a track reports, by callbacks: set-tempo events and
// note-ons (velocity above 0) with the byte offset of their status.
struct track_events {
  virtual ~track_events() = default;
  // A track chunk begins: its ticks start again from 0.
  virtual void start_track() {}
  virtual void tempo(std::int64_t tick, std::uint32_t us) = 0;
  // Returns false to stop the scan of this track.
  virtual bool note(std::int64_t tick, int channel, int note, int velocity, std::uint64_t at) = 0;
  // The track's end-of-track event, at tick.
  virtual void end_track(std::int64_t /*tick*/) {}
};

// The notes of one number that no voice plays: how many, and the byte offset
// of the first.
struct note_tally {
  std::int64_t count = 0;
  // Meaningful only while count is above 0.
  std::uint64_t first_at = 0;
};

class midi_reader {
 public:
  midi_reader(const byte_source& src, const options& o, diagnostics& d, hit_list& hits)
      : src_(src), o_(o), d_(d), hits_(hits) {}

  // The two passes over the file: the first finds every error, the tempo
  // map and what the file holds; the second places the hits.
  void run();
  // The latest end-of-track event in the window, from its start, samples (0
  // for none; the window's end for a track that runs past it).
  std::int64_t track_end() const { return track_end_; }

 private:
  // The steps of run, each false (and reported) where the conversion stops.
  bool read_header();
  bool tempo_changes_fit(bool too_many);
  bool channel_holds_notes(unsigned channels);  // channels: bit k for channel k + 1
  void warn_unvoiced(const std::vector<note_tally>& unvoiced, bool none_voiced);
  void note_kit(const std::array<bool, 128>& used);
  void place_hits(std::int64_t voiced);
  void where_hits_are();

  bool header(cursor& c);
  // Walks the chunks after the header, scanning every track with e. Returns
  // false on an error (reported).
  bool chunks(track_events& e, bool report);
  bool scan_track(cursor& c, track_events& e, bool report);
  // The events of a track, each read from after its status byte (at is the
  // status byte's offset): go on, the track ends, or an error.
  enum class scanned { more, end, failed };
  scanned meta_event(cursor& c, std::uint64_t at, std::int64_t tick, track_events& e, bool report);
  scanned sysex_event(cursor& c, std::uint64_t at, bool report);
  scanned channel_event(cursor& c, std::uint64_t at, std::uint8_t b, std::uint8_t& running, std::int64_t tick,
                        track_events& e, bool report);
  scanned failed(bool report, std::uint64_t at, const std::string& m) {
    fail(report, at, m);
    return scanned::failed;
  }
  bool varlen(cursor& c, std::uint32_t& v, bool report);
  bool fail(bool report, std::uint64_t at, const std::string& m) {
    if (report) {
      d_.byte_error(at, m);
    }
    return false;
  }
  bool selected(int channel) const { return o_.channel == 0 || channel + 1 == o_.channel; }
  bool note_voice(int note, voice& v) const {
    if (o_.note_map[static_cast<std::size_t>(note)]) {
      v = *o_.note_map[static_cast<std::size_t>(note)];
      return true;
    }
    return gm_voice(note, v);
  }
  void build_tempo_map();
  exact_ms time_of(std::int64_t tick, std::size_t& segment) const;
  static bool earlier(exact_ms a, exact_ms b) { return a.num * b.den < b.num * a.den; }

  const byte_source& src_;
  const options& o_;
  diagnostics& d_;
  hit_list& hits_;

  std::int64_t track_end_ = 0;
  std::uint64_t body_ = 0;  // offset of the first chunk after the header
  int format_ = 0;
  int tracks_announced_ = 0;
  bool smpte_ = false;
  // Set only when smpte_ is false; the two frame fields below are set only when it is true.
  // time_of divides by whichever applies, so header refuses a zero in either.
  std::int64_t ticks_per_quarter_ = 0;
  std::int64_t frames_code_ = 0;  // 24, 25, 29 (30 drop-frame) or 30
  std::int64_t ticks_per_frame_ = 0;

  // Filled by the first pass and emptied by build_tempo_map.
  std::vector<tempo_change> changes_;
  // Starts with a segment at tick 0 and has strictly rising ticks, which the forward search in
  // time_of relies on.
  std::vector<tempo_segment> map_;

  friend struct first_pass;
  friend struct second_pass;
  friend struct span_pass;
};

bool midi_reader::varlen(cursor& c, std::uint32_t& v, bool report) {
  // A variable-length number: seven bits a byte, high bit set on all but
  // the last, at most four bytes (up to 0x0FFFFFFF).
  const std::uint64_t at = c.offset();
  v = 0;
  for (int k = 0; k < 4; ++k) {
    std::uint8_t b = 0;
    if (!c.next(b)) {
      return fail(report, at, "the track ends inside a variable-length number");
    }
    // The most significant group comes first: the bytes 0x81 0x48 give 1 * 128 + 72 = 200.
    v = (v << 7) | (b & 0x7FU);
    if ((b & 0x80U) == 0) {
      return true;
    }
  }
  return fail(report, at, "a variable-length number longer than four bytes");
}

// Reads the 14 fixed header bytes, then leaves the offset of the first chunk in body_ and the time
// division in the fields time_of uses. Both passes depend on it having succeeded.
bool midi_reader::header(cursor& c) {
  // "MThd", a 32-bit length (6 or more), then format, tracks and division,
  // 16 bits each, most significant byte first.
  constexpr std::uint64_t header_min = 6;
  constexpr std::string_view magic = "MThd";
  std::array<std::uint8_t, 14> h{};
  for (std::size_t k = 0; k < h.size(); ++k) {
    const bool got = c.next(h[k]);
    // A file shorter than four bytes counts as not being MIDI at all; one cut off after the magic
    // gets the more exact message below.
    if (k < magic.size() && (!got || h[k] != static_cast<std::uint8_t>(magic[k]))) {
      d_.byte_error(0, "not a Standard MIDI File: it does not start with MThd");
      return false;
    }
    if (!got) {
      d_.byte_error(c.offset(), "the file ends inside its header chunk (MThd)");
      return false;
    }
  }
  const std::uint64_t length =
      (std::uint64_t{h[4]} << 24) | (std::uint64_t{h[5]} << 16) | (std::uint64_t{h[6]} << 8) | h[7];
  if (length < header_min) {
    d_.byte_error(4, "header chunk of " + std::to_string(length) + " bytes: it needs 6");
    return false;
  }
  // The subtraction cannot wrap, because lengths below header_min have already been turned away.
  if (length - header_min > c.remaining()) {
    d_.byte_error(4, "header chunk of " + std::to_string(length) + " bytes runs past the end of the file");
    return false;
  }
  // A longer header is accepted and its extra bytes passed over: a length of 8 skips 2 and puts
  // body_ at 16.
  c.skip(length - header_min);
  body_ = c.offset();
  format_ = (h[8] << 8) | h[9];
  tracks_announced_ = (h[10] << 8) | h[11];
  if (format_ == 2) {
    d_.byte_error(8, "format 2 (independent sequences) is not supported: only formats 0 and 1");
    return false;
  }
  if (format_ > 2) {
    d_.byte_error(8, "format " + std::to_string(format_) + " is no Standard MIDI File format (0, 1 or 2)");
    return false;
  }
  // The top bit of the division chooses between two clocks: set, ticks divide a video frame and
  // tempo has no effect; clear, they divide a quarter note.
  if ((h[12] & 0x80U) != 0) {
    // SMPTE: minus the frames per second in the high byte, ticks per frame
    // in the low byte.
    smpte_ = true;
    // The byte is a negative number in two's complement, so 256 minus it gives the rate: 0xE7 is
    // 231, hence 25 frames per second.
    frames_code_ = 256 - h[12];
    ticks_per_frame_ = h[13];
    if (frames_code_ != 24 && frames_code_ != 25 && frames_code_ != 29 && frames_code_ != 30) {
      d_.byte_error(12, "SMPTE division of " + std::to_string(frames_code_) +
                            " frames per second: only 24, 25, 29 (30 drop-frame) and 30");
      return false;
    }
    if (ticks_per_frame_ == 0) {
      d_.byte_error(13, "SMPTE division of 0 ticks per frame");
      return false;
    }
  } else {
    // The high bit is known to be clear here, so the value is at most 32767; the bytes 0x01 0xE0
    // give 480.
    ticks_per_quarter_ = (h[12] << 8) | h[13];
    if (ticks_per_quarter_ == 0) {
      d_.byte_error(12, "time division of 0 ticks per quarter note");
      return false;
    }
  }
  return true;
}

// Reads delta time and event in turn until the track ends. The cursor must be bounded to the
// track's chunk, since its remaining bytes decide where the track stops. True means the track
// ended or the callbacks asked to stop; false means an error.
bool midi_reader::scan_track(cursor& c, track_events& e, bool report) {
  std::int64_t tick = 0;
  std::uint8_t running = 0;  // status of the last channel message
  for (;;) {
    if (c.remaining() == 0) {
      return true;  // no end-of-track event: the chunk's end ends the track
    }
    std::uint32_t delta = 0;
    if (!varlen(c, delta, report)) {
      return false;
    }
    tick += delta;
    // Checked after each addition. A delta is below 2^28, so a tick that passed the last check
    // cannot overflow 64 bits in a single step.
    if (tick > max_tick) {
      return fail(report, c.offset(), "ticks beyond 2^56");
    }
    // The offset that messages about this event carry. Under running status it is that of the
    // first data byte, as there is no status byte.
    const std::uint64_t at = c.offset();
    std::uint8_t b = 0;
    if (!c.next(b)) {
      return fail(report, at, "the track ends after a delta time, without its event");
    }
    // Only channel_event receives running, so a meta or system-exclusive event in between leaves
    // the remembered status in force.
    const scanned s = b == 0xFF                ? meta_event(c, at, tick, e, report)
                      : b == 0xF0 || b == 0xF7 ? sysex_event(c, at, report)
                                               : channel_event(c, at, b, running, tick, e, report);
    if (s != scanned::more) {
      return s == scanned::end;
    }
  }
}

midi_reader::scanned midi_reader::meta_event(cursor& c, std::uint64_t at, std::int64_t tick, track_events& e,
                                             bool report) {
  // Type, length, data.
  std::uint8_t type = 0;
  std::uint32_t length = 0;
  if (!c.next(type)) {
    return failed(report, at, "the track ends inside a meta event");
  }
  if (!varlen(c, length, report)) {
    return scanned::failed;
  }
  if (length > c.remaining()) {
    return failed(report, at,
                  "meta event of " + std::to_string(length) + " bytes runs past the end of its track (" +
                      std::to_string(c.remaining()) + " bytes remain)");
  }
  constexpr std::uint8_t end_of_track = 0x2F;
  constexpr std::uint8_t set_tempo = 0x51;
  if (type == end_of_track) {
    e.end_track(tick);
    return scanned::end;
  }
  if (type == set_tempo && length == 3) {
    std::array<std::uint8_t, 3> t{};
    for (std::uint8_t& x : t) {
      c.next(x);
    }
    const std::uint32_t us = (std::uint32_t{t[0]} << 16) | (std::uint32_t{t[1]} << 8) | t[2];
    if (us == 0) {
      return failed(report, at, "a tempo of 0 microseconds per quarter note");
    }
    e.tempo(tick, us);
    return scanned::more;
  }
  if (type == set_tempo) {
    return failed(report, at, "set-tempo event of " + std::to_string(length) + " bytes: it needs 3");
  }
  c.skip(length);
  return scanned::more;
}

midi_reader::scanned midi_reader::sysex_event(cursor& c, std::uint64_t at, bool report) {
  // Length, data: skipped.
  std::uint32_t length = 0;
  if (!varlen(c, length, report)) {
    return scanned::failed;
  }
  if (length > c.remaining()) {
    return failed(report, at,
                  "system-exclusive event of " + std::to_string(length) +
                      " bytes runs past the end of its track (" + std::to_string(c.remaining()) +
                      " bytes remain)");
  }
  c.skip(length);
  return scanned::more;
}

// Here b is either a status byte or, under running status, the first data byte of another message
// of the same kind. After 0x99 0x24 0x64, a delta time followed by 0x24 0x64 is a second note-on
// for note 36 on channel 10.
midi_reader::scanned midi_reader::channel_event(cursor& c, std::uint64_t at, std::uint8_t b,
                                                std::uint8_t& running, std::int64_t tick, track_events& e,
                                                bool report) {
  // scan_track has already taken 0xF0, 0xF7 and 0xFF, so this catches the other system messages.
  if (b >= 0xF0) {
    return failed(report, at, "status byte " + hex(b) + " cannot stand in a MIDI file");
  }
  std::uint8_t first = 0;
  if ((b & 0x80U) != 0) {
    running = b;
    if (!c.next(first)) {
      return failed(report, at, "the track ends inside a channel message");
    }
  } else if (running == 0) {
    // 0 can stand for "no status yet" because a stored status has its high bit set.
    return failed(report, at,
                  "data byte " + hex(b) + " without a status byte (running status before any message)");
  } else {
    first = b;
  }
  // Taken from running rather than b, which may be a data byte.
  const unsigned kind = running & 0xF0U;
  std::uint8_t second = 0;
  const bool two = kind != 0xC0 && kind != 0xD0;  // program change and channel pressure carry one
  if (two && !c.next(second)) {
    return failed(report, at, "the track ends inside a channel message");
  }
  // One test covers both bytes; second stays 0 for the messages that carry one byte, so it cannot
  // trip the check.
  if (((first | second) & 0x80U) != 0) {
    return failed(report, at, "a channel message whose data byte has its high bit set");
  }
  // A note-on with velocity 0 is MIDI's other form of note-off. Note-offs are parsed but not
  // reported, because a hit's length comes from the options and not from the file.
  if (kind == 0x90 && second > 0 && !e.note(tick, running & 0x0F, first, second, at)) {
    return scanned::end;  // the events asked to stop the track here
  }
  return scanned::more;
}

// Starts afresh from body_ on each call, which is what allows two passes. With report off the
// format messages and the track-count checks are silent, but a failed read is still recorded in
// the diagnostics.
bool midi_reader::chunks(track_events& e, bool report) {
  cursor c(src_, body_, src_.size());
  int tracks = 0;
  while (c.remaining() > 0) {
    const std::uint64_t at = c.offset();
    std::array<std::uint8_t, 8> h{};
    for (std::uint8_t& x : h) {
      if (!c.next(x)) {
        if (c.failed()) {
          // This leaves only the inner loop; the same test after it leaves the outer one, so the
          // failure is reported in one place below.
          break;
        }
        return fail(
            report, at,
            "the file ends inside a chunk header (" + std::to_string(c.offset() - at) + " of its 8 bytes)");
      }
    }
    if (c.failed()) {
      break;
    }
    const std::uint64_t length =
        (std::uint64_t{h[4]} << 24) | (std::uint64_t{h[5]} << 16) | (std::uint64_t{h[6]} << 8) | h[7];
    if (length > c.remaining()) {
      return fail(report, at,
                  "chunk of " + std::to_string(length) + " bytes runs past the end of the file (" +
                      std::to_string(c.remaining()) + " bytes remain)");
    }
    if (std::memcmp(h.data(), "MTrk", 4) == 0) {
      ++tracks;
      // The track gets a cursor of its own that ends with the chunk, so a damaged event cannot
      // read into the next one. The outer cursor stays at the start of the data, and skipping
      // length reaches the next chunk wherever the scan stopped.
      cursor t(src_, c.offset(), c.offset() + length);
      e.start_track();
      const bool scanned = scan_track(t, e, report);
      if (t.failed()) {
        d_.read_failed(t.error_number());
      }
      if (!scanned || t.failed()) {
        return false;
      }
    }
    c.skip(length);  // unknown chunks are skipped whole
  }
  if (c.failed()) {
    d_.read_failed(c.error_number());
    return false;
  }
  if (report && tracks < tracks_announced_) {
    return fail(report, src_.size(),
                "the header announces " + std::to_string(tracks_announced_) +
                    " tracks but the file ends after " + std::to_string(tracks));
  }
  // Reached without tracks only if the header announces 0 as well; otherwise the check above has
  // already failed.
  if (report && tracks == 0) {
    return fail(report, src_.size(), "no track chunk (MTrk)");
  }
  if (report && tracks > tracks_announced_) {
    d_.warning("the header announces " + std::to_string(tracks_announced_) + " tracks; all " +
               std::to_string(tracks) + " are read");
  }
  return true;
}

void midi_reader::build_tempo_map() {
  // The sort must be stable: changes at the same tick keep their file order, and the loop below
  // lets the last of them win.
  std::stable_sort(changes_.begin(), changes_.end(),
                   [](const tempo_change& a, const tempo_change& b) { return a.tick < b.tick; });
  map_.clear();
  // The default holds until the first change; a change at tick 0 overwrites this segment instead
  // of adding one.
  map_.push_back({0, 0, default_tempo_us});
  for (const tempo_change& t : changes_) {
    tempo_segment& last = map_.back();
    if (t.tick == last.tick) {
      last.us_per_quarter = t.us_per_quarter;  // the later one at a tick holds
    } else {
      // Adds the span just closed to the running time. After 960 ticks at 500000 the units are
      // 480000000, which at 480 ticks a quarter note is 1000 ms.
      const i128 units = last.units + static_cast<i128>(t.tick - last.tick) * last.us_per_quarter;
      map_.push_back({t.tick, units, t.us_per_quarter});
    }
  }
  changes_.clear();
  // Returns the memory before the second pass, which needs only map_.
  changes_.shrink_to_fit();
}

// Gives the time from the start of the file, not from the window. segment is the caller's place in
// the tempo map: it only moves forward, so it must be reset to 0 before ticks start again from a
// lower value.
exact_ms midi_reader::time_of(std::int64_t tick, std::size_t& segment) const {
  if (smpte_) {
    if (frames_code_ == 29) {
      // 30 drop-frame: 30000/1001 frames per second.
      return {static_cast<i128>(tick) * 1001, static_cast<i128>(30) * ticks_per_frame_};
    }
    // At 25 frames a second and 40 ticks a frame the denominator is 1000, so a tick is exactly one
    // millisecond.
    return {static_cast<i128>(tick) * 1000, static_cast<i128>(frames_code_) * ticks_per_frame_};
  }
  // Ticks only grow within a track, and each track starts from segment 0.
  while (segment + 1 < map_.size() && map_[segment + 1].tick <= tick) {
    ++segment;
  }
  const tempo_segment& s = map_[segment];
  // The fraction is kept unreduced and undivided, so no rounding builds up over tempo changes; the
  // hit's sample is found from the exact value later.
  const i128 units = s.units + static_cast<i128>(tick - s.tick) * s.us_per_quarter;
  return {units, static_cast<i128>(1000) * ticks_per_quarter_};
}

// Pass one: the tempo map, which channels hold notes, the notes without a
// voice; every error is found here.
struct first_pass : track_events {
  explicit first_pass(midi_reader& r) : r(r) {}
  void tempo(std::int64_t tick, std::uint32_t us) override {
    if (r.changes_.size() >= max_tempo_changes) {
      too_many = true;
      return;
    }
    r.changes_.push_back({tick, us});
  }
  bool note(std::int64_t /*tick*/, int channel, int note, int /*velocity*/, std::uint64_t at) override {
    channels |= 1U << channel;
    if (!r.selected(channel)) {
      return true;
    }
    voice v{};
    if (r.note_voice(note, v)) {
      ++voiced;
      used[static_cast<std::size_t>(note)] = true;
    } else {
      note_tally& n = unvoiced[tally_index(channel, note)];
      if (n.count++ == 0) {
        n.first_at = at;
      }
    }
    return true;
  }
  midi_reader& r;
  unsigned channels = 0;
  std::int64_t voiced = 0;
  std::vector<note_tally> unvoiced = std::vector<note_tally>(tally_index(channel_count, 0));
  std::array<bool, 128> used{};  // the voiced notes played
  bool too_many = false;
};

// Pass two: the hits, track by track, each track until it leaves the window.
struct second_pass : track_events {
  explicit second_pass(midi_reader& r) : r(r) {}
  void tempo(std::int64_t /*tick*/, std::uint32_t /*us*/) override {}
  void start_track() override {
    // The tempo map is walked forward within a track, from its start.
    segment = 0;
    last_tick = -1;
  }
  bool note(std::int64_t tick, int channel, int note, int velocity, std::uint64_t /*at*/) override {
    voice v{};
    if (!r.selected(channel) || !r.note_voice(note, v)) {
      return true;
    }
    if (tick != last_tick) {
      t = r.time_of(tick, segment);
      last_tick = tick;
    }
    if (r.hits_.beyond(t)) {
      end = window_samples;  // so does the track's end
      return false;          // the rest of this track lies beyond the window too
    }
    ++seen;
    constexpr double max_velocity = 127;
    return r.hits_.add(t, v, velocity / max_velocity,
                       milli_to_samples(r.o_.length_milli[static_cast<std::size_t>(v)]),
                       static_cast<std::uint8_t>(channel));
  }
  void end_track(std::int64_t tick) override {
    const exact_ms at = r.hits_.relative(r.time_of(tick, segment));
    if (at.num > 0) {
      end = std::max(end, std::min(sample_floor(at), window_samples));
    }
  }
  midi_reader& r;
  std::size_t segment = 0;
  std::int64_t last_tick = -1;
  exact_ms t;
  std::int64_t seen = 0;
  std::int64_t end = 0;  // the latest track's end in the window, samples
};

void midi_reader::run() {
  if (!read_header()) {
    return;
  }
  first_pass one(*this);
  if (!chunks(one, true) || !tempo_changes_fit(one.too_many) || !channel_holds_notes(one.channels)) {
    return;
  }
  note_kit(one.used);
  warn_unvoiced(one.unvoiced, one.voiced == 0);
  if (d_.failed()) {
    return;
  }
  build_tempo_map();
  place_hits(one.voiced);
  if (!d_.failed() && one.voiced > 0 && hits_.hits().empty()) {
    where_hits_are();
  }
}

// Pass three, when the window holds no hit: the times of the first and the
// last voiced note, so that the message can say where to look.
struct span_pass : track_events {
  explicit span_pass(midi_reader& r) : r(r) {}
  void tempo(std::int64_t /*tick*/, std::uint32_t /*us*/) override {}
  void start_track() override { segment = 0; }
  bool note(std::int64_t tick, int channel, int note, int /*velocity*/, std::uint64_t /*at*/) override;
  midi_reader& r;
  std::size_t segment = 0;
  std::optional<exact_ms> first;
  std::optional<exact_ms> last;
};

bool midi_reader::read_header() {
  cursor c(src_, 0, src_.size());
  if (header(c)) {
    return true;
  }
  if (c.failed()) {
    // Marks the input as unreadable, which convert turns into a different exit status from that of
    // an invalid file.
    d_.read_failed(c.error_number());
  }
  return false;
}

bool midi_reader::tempo_changes_fit(bool too_many) {
  if (too_many) {
    d_.error("more than " + std::to_string(max_tempo_changes) + " set-tempo events");
    return false;
  }
  return true;
}

bool midi_reader::channel_holds_notes(unsigned channels) {
  const unsigned wanted = o_.channel == 0 ? 0xFFFFU : 1U << (o_.channel - 1);
  if ((channels & wanted) != 0) {
    return true;
  }
  std::vector<int> held;
  for (int k = 0; k < channel_count; ++k) {
    if ((channels & (1U << k)) != 0) {
      held.push_back(k + 1);
    }
  }
  if (held.empty()) {
    d_.error("the file holds no notes");
  } else {
    d_.error("no notes on channel " + std::to_string(o_.channel) + "; notes are on channel" +
             (held.size() > 1 ? "s " : " ") + list(held) + ": choose with --channel N or --channel all");
  }
  return false;
}

void midi_reader::note_kit(const std::array<bool, 128>& used) {
  for (const kit_note& k : kit_notes) {
    voice v{};
    if (used[static_cast<std::size_t>(k.note)] && !o_.note_map[static_cast<std::size_t>(k.note)] &&
        gm_voice(k.note, v)) {
      d_.note("note " + std::to_string(k.note) + " (" + std::string(k.name) + ") is played as " +
              std::string(script::name_of(v)) + ", the nearest voice; choose another with --map " +
              std::to_string(k.note) + "=VOICE");
    }
  }
}

// One warning per channel read: the notes no voice plays, how often each
// occurs, from the byte of the first of them. When no note of the channels
// read has a voice, nothing would sound: one error instead, with a --map
// for the most frequent note.
void midi_reader::warn_unvoiced(const std::vector<note_tally>& unvoiced, bool none_voiced) {
  std::string all;
  std::optional<std::uint64_t> first_of_all;
  int most = -1;
  std::int64_t most_count = 0;
  for (int c = 0; c < channel_count; ++c) {
    std::string list;
    std::optional<std::uint64_t> first;
    for (int n = 0; n < 128; ++n) {
      const note_tally& t = unvoiced[tally_index(c, n)];
      if (t.count == 0) {
        continue;
      }
      if (t.count > most_count) {
        most = n;
        most_count = t.count;
      }
      const std::string_view name = gm_name(n);
      if (!list.empty()) {
        list += ", ";
      }
      list += std::to_string(n);
      if (!name.empty()) {
        list += " (";
        list += name;
        list += ')';
      }
      if (t.count == 1) {
        list += " once";
      } else {
        list += ' ';
        list += std::to_string(t.count);
        list += " times";
      }
      first = std::min(first.value_or(t.first_at), t.first_at);
    }
    if (first) {
      std::string m;
      if (o_.channel == 0) {
        m = "channel " + std::to_string(c + 1) + ": ";
      }
      if (none_voiced) {
        all += all.empty() ? "" : "; ";
        all += m;
        all += list;
        first_of_all = std::min(first_of_all.value_or(*first), *first);
        continue;
      }
      m += "notes without a voice skipped: ";
      m += list;
      m += "; map one with --map NOTE=VOICE (";
      m += voice_choices();
      m += ')';
      d_.byte_warning(*first, m);
    }
  }
  if (first_of_all) {
    d_.byte_error(*first_of_all, "no note the file plays has a voice, so nothing would sound: " + all +
                                     "; map one with --map NOTE=VOICE (" + voice_choices() +
                                     "), as in --map " + std::to_string(most) + "=s_sd");
  }
}

bool span_pass::note(std::int64_t tick, int channel, int note, int /*velocity*/, std::uint64_t /*at*/) {
  voice v{};
  if (!r.selected(channel) || !r.note_voice(note, v)) {
    return true;
  }
  const exact_ms t = r.time_of(tick, segment);
  if (!first || r.earlier(t, *first)) {
    first = t;
  }
  if (!last || r.earlier(*last, t)) {
    last = t;
  }
  return true;
}

void midi_reader::where_hits_are() {
  span_pass s(*this);
  chunks(s, false);
  if (d_.failed() || !s.first) {
    return;
  }
  d_.warning("no drum hit in the 10-second window from " + ms_of({hits_.start_milli(), 1000}) +
             " ms: the file's drum hits lie from " + ms_of(*s.first) + " to " + ms_of(*s.last) +
             " ms; choose the window with --start MS");
}

void midi_reader::place_hits(std::int64_t voiced) {
  second_pass two(*this);
  chunks(two, false);
  if (d_.failed()) {
    return;
  }
  // The voiced notes the second pass did not reach lie beyond the window.
  hits_.add_outside(voiced - two.seen);
  track_end_ = two.end;
}

}  // namespace

bool gm_voice(int note, voice& v) {
  switch (note) {
    case 35:
    case 36:
      v = voice::bd;
      return true;
    case 37:
    case 38:
    case 39:
    case 40:
      v = voice::sd;
      return true;
    case 22:  // closed hi-hat edge, as electronic kits send it
    case 42:
    case 44:
      v = voice::hhc;
      return true;
    case 26:  // open hi-hat edge, as electronic kits send it
    case 46:
      v = voice::hho;
      return true;
    default:
      return false;
  }
}

// Empty for notes outside 35 to 81. The view refers to a string literal, so it stays valid for the
// life of the program.
std::string_view gm_name(int note) {
  if (note < gm_first || note >= gm_first + static_cast<int>(gm_names.size())) {
    return {};
  }
  return gm_names[static_cast<std::size_t>(note - gm_first)];
}

std::int64_t read_midi(const byte_source& src, const options& o, diagnostics& d, hit_list& hits) {
  midi_reader r(src, o, d, hits);
  r.run();
  // A track's end after the last hit's start is where the pattern ends (a
  // file that drumwav-export wrote ends there, at the script's length).
  std::int64_t last = -1;
  for (const placed_hit& h : hits.hits()) {
    last = std::max(last, h.start);
  }
  return last >= 0 && r.track_end() > last ? r.track_end() : 0;
}

}  // namespace score
