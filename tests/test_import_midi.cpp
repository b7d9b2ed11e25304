// drumwav-import's MIDI reader over byte fixtures built here: formats, time
// divisions, the tempo map, running status, skipped events and chunks,
// channels and note maps, every malformed structure and every truncation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import_smf.h"
#include "score/import.h"

namespace {

using smf::track;

// Hands the bytes straight to the importer, so no file called t.mid need exist. The name comes
// back at the head of the diagnostics, which is why every expected message below begins with it.
score::import_result import_midi(const smf::bytes& b, const score::options& o = {}) {
  return score::import_bytes(b, o, "t.mid");
}

// A file whose header announces tracks tracks, then the given chunks.
smf::bytes with_chunks(int format, unsigned division, int tracks,
                       const std::vector<std::pair<std::string, smf::bytes>>& c) {
  smf::bytes b;
  // The header's data is gathered on its own first, so that smf::chunk can put the id and the
  // length in front of it.
  smf::bytes h;
  // Format, track count and division take two bytes each after the 8 bytes of id and length, so
  // they stand at bytes 8, 10 and 12. The first chunk of c then starts at byte 14 and its data at
  // byte 22. The byte numbers in the expected errors rest on this layout.
  smf::put16(h, static_cast<unsigned>(format));
  // The count is the caller's and is not compared with c, so a test can announce 3 tracks and
  // supply 2, or place chunks that are not tracks among them.
  smf::put16(h, static_cast<unsigned>(tracks));
  smf::put16(h, division);
  smf::chunk(b, "MThd", h);
  for (const auto& [id, data] : c) {
    smf::chunk(b, id, data);
  }
  return b;
}

// One import that must succeed, with the exact text of both results. An empty diagnostics string
// is a check too: the import must then give no note and no warning.
struct midi_case {
  const char* what;
  smf::bytes file;
  // A plain function pointer, so a lambda given here cannot capture anything. Null leaves the
  // options at their defaults.
  void (*set)(score::options&);
  std::string script;
  std::string diagnostics;
};

// Runs each case by itself and names it by its what on failure. The checks are EXPECT, not ASSERT,
// so one failing case does not hide those after it.
void expect_cases(const std::vector<midi_case>& cases) {
  for (const midi_case& c : cases) {
    // Made anew for each case, so that a channel, window or note map set by one case does not
    // reach the next.
    score::options o;
    if (c.set != nullptr) {
      c.set(o);
    }
    const score::import_result r = import_midi(c.file, o);
    // Cases with warnings pass through here as well: skipped notes or dropped hits leave the
    // status at 0.
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.script, c.script) << c.what;
    EXPECT_EQ(r.diagnostics, c.diagnostics) << c.what;
  }
}

// 480 ticks per quarter at the default 120 bpm: 240 ticks are 250 ms.
TEST(ImportMidi, EventsAndTracks) {
  // Amplitude is velocity over 127, so 64 gives 0.503937. In the first format 1 case a quarter is
  // 96 ticks: hits at ticks 96 and 192 fall at 500 and 1000 ms, then the tempo of 250000
  // microseconds makes the next two quarters 250 ms each, hence 1250 and 1500. Where every track
  // walks the tempo map, the snare comes from the last track but is printed first, because hits
  // are merged by time. The payloads of 200 and 300 bytes need lengths of two bytes, as one byte
  // holds at most 127.
  expect_cases({
      {"format 0: running status; velocity 0 is a note-off, not a hit",
       smf::file(0, 480,
                 {track()
                      .note_on(0, 10, 36, 127)
                      .running(240, 36, 0)
                      .running(240, 38, 64)
                      .note_off(10, 10, 38)
                      .end()}),
       nullptr, "len 510.41 0 0\ns_bd 0 300 1\ns_sd 500 200 0.503937\n", ""},
      {"the General MIDI drum notes",
       smf::file(0, 480,
                 {track()
                      .note_on(0, 10, 35, 100)
                      .note_on(0, 10, 37, 100)
                      .note_on(240, 10, 39, 100)
                      .note_on(0, 10, 40, 100)
                      .note_on(240, 10, 42, 100)
                      .note_on(240, 10, 44, 100)
                      .note_on(240, 10, 46, 100)
                      .end()}),
       nullptr,
       "len 1400 0 0\ns_bd 0 300 0.78740156\ns_sd 0 200 0.78740156\ns_sd 250 200 0.78740156\n"
       "s_sd 250 200 0.78740156\ns_hhc 500 60 0.78740156\ns_hhc 750 60 0.78740156\ns_hho 1000 400 "
       "0.78740156\n",
       "t.mid: note: note 37 (cross-stick) is played as s_sd, the nearest voice; choose another with --map "
       "37=VOICE\n"
       "t.mid: note: note 40 (snare rim) is played as s_sd, the nearest voice; choose another with --map "
       "40=VOICE\n"
       "t.mid: note: note 44 (pedal hi-hat) is played as s_hhc, the nearest voice; choose another with --map "
       "44=VOICE\n"},
      {"system exclusive and meta events are skipped by their lengths",
       smf::file(0, 480,
                 {track()
                      .meta(0, 0x03, "Drums")
                      .sysex(0, std::string(200, '\x7F'))
                      .note_on(240, 10, 36, 127)
                      .event(0, {0xF7, 0x02, 0x01, 0x02})
                      .meta(0, 0x01, std::string(300, 'x'))
                      .note_on(240, 10, 38, 127)
                      .end()}),
       nullptr, "len 700 0 0\ns_bd 250 300 1\ns_sd 500 200 1\n", ""},
      {"unknown chunks are skipped",
       with_chunks(1, 480, 1,
                   {{"XFIH", smf::bytes(50, 0xFF)},
                    {"MTrk", track().note_on(0, 10, 36, 127).end().data()},
                    {"junk", {}}}),
       nullptr, "len 300 0 0\ns_bd 0 300 1\n", ""},
      {"format 1: a tempo change in track 0 during the notes of track 1",
       smf::file(1, 96,
                 {track().tempo(0, 500'000).tempo(192, 250'000).end(), track()
                                                                           .note_on(96, 10, 42, 127)
                                                                           .note_on(96, 10, 42, 127)
                                                                           .note_on(96, 10, 42, 127)
                                                                           .note_on(96, 10, 42, 127)
                                                                           .end()}),
       nullptr, "len 1560 0 0\ns_hhc 500 60 1\ns_hhc 1000 60 1\ns_hhc 1250 60 1\ns_hhc 1500 60 1\n", ""},
      {"a tempo change in the last track applies to the first",
       smf::file(1, 96,
                 {track().note_on(96, 10, 36, 127).note_on(96, 10, 36, 127).end(),
                  track().tempo(96, 1'000'000).end()}),
       nullptr, "len 1800 0 0\ns_bd 500 300 1\ns_bd 1500 300 1\n", ""},
      {"every track walks the tempo map from its start",
       smf::file(1, 96,
                 {track().tempo(96, 250'000).end(), track().note_on(192, 10, 36, 64).end(),
                  track().note_on(48, 10, 38, 64).end()}),
       nullptr, "len 1050 0 0\ns_sd 250 200 0.503937\ns_bd 750 300 0.503937\n", ""},
      {"a track without its end-of-track event ends with its chunk",
       smf::file(0, 480, {track().note_on(0, 10, 36, 127)}), nullptr, "len 300 0 0\ns_bd 0 300 1\n", ""},
      {"bytes after end-of-track are ignored",
       smf::file(0, 480, {track().note_on(0, 10, 36, 127).end().note_on(0, 10, 38, 127)}), nullptr,
       "len 300 0 0\ns_bd 0 300 1\n", ""},
      // The pattern's end: the latest end-of-track after the last hit's
      // start (also a track without notes, and sooner than the hit's end),
      // otherwise the last hit's end.
      {"an end-of-track after the last hit is the length",
       smf::file(0, 480, {track().note_on(0, 10, 36, 127).note_on(480, 10, 38, 127).end(1440)}), nullptr,
       "len 2000 0 0\ns_bd 0 300 1\ns_sd 500 200 1\n", ""},
      {"the latest track's end, here a track without notes",
       smf::file(1, 480, {track().note_on(0, 10, 36, 127).end(96), track().end(960)}), nullptr,
       "len 1000 0 0\ns_bd 0 300 1\n", ""},
      {"an end-of-track at the last hit's start leaves the length to the hit",
       smf::file(0, 480, {track().note_on(0, 10, 36, 127).note_on(480, 10, 38, 127).end()}), nullptr,
       "len 700 0 0\ns_bd 0 300 1\ns_sd 500 200 1\n", ""},
  });
}

TEST(ImportMidi, TimeDivisions) {
  // With SMPTE divisions the tick comes from frames per second times ticks per frame: 25 times 40
  // is 1000 ticks a second, so the tempo event changes nothing. For 29, 3000 ticks of 100 a frame
  // are 30 frames, and 30 times 1001/30000 s is 1001 ms; a true 29 frames a second would give
  // about 1034 ms. For 24 frames of 2 ticks, one tick is 1/48 s, printed as 20.834 ms. In the last
  // case 600000 microseconds over 3 ticks make 200 ms a tick.
  expect_cases({
      {"SMPTE 25 frames of 40 ticks: a tick is a millisecond; tempo is ignored",
       smf::file(0, smf::smpte_division(25, 40),
                 {track().tempo(0, 100'000).note_on(40, 10, 36, 127).note_on(1000, 10, 38, 127).end()}),
       nullptr, "len 1240 0 0\ns_bd 40 300 1\ns_sd 1040 200 1\n", ""},
      {"SMPTE 29: 30 drop-frame, 30000/1001 frames a second",
       smf::file(0, smf::smpte_division(29, 100), {track().note_on(3000, 10, 36, 127).end()}), nullptr,
       "len 1301 0 0\ns_bd 1001 300 1\n", ""},
      {"SMPTE 24 and 30", smf::file(1, smf::smpte_division(24, 2), {track().note_on(1, 10, 36, 127).end()}),
       nullptr, "len 320.82 0 0\ns_bd 20.834 300 1\n", ""},
      {"3 ticks per quarter at 100 bpm: a tick is 200 ms",
       smf::file(0, 3, {track().tempo(0, 600'000).note_on(1, 10, 36, 127).note_on(1, 10, 36, 127).end()}),
       nullptr, "len 700 0 0\ns_bd 200 300 1\ns_bd 400 300 1\n", ""},
  });
}

TEST(ImportMidi, ChannelsNotesWindow) {
  // Three hits on three channels: a bass drum on 1 at 0 ms, a snare on 10 at 250 ms and a closed
  // hat on 16 at 500 ms, where the track also ends. Played alone, channels 1 and 10 have their
  // last hit before that end, so the length is 500. With all channels the hat starts exactly at
  // the end, so its own end counts: 500 + 60 = 560.
  const smf::bytes two_channels = smf::file(
      0, 480, {track().note_on(0, 1, 36, 127).note_on(240, 10, 38, 64).note_on(240, 16, 42, 64).end()});
  // The byte in a warning is the status byte of the first skipped note. In the electronic kit case
  // the track data starts at 22 and each delta of 240 ticks takes two bytes, which puts the first
  // tom's status at 37. Channel 3 is reported before channel 10 although its notes come later in
  // the file. Options in milli count thousandths of a millisecond, so 30'000'000 is 30 s. The open
  // hat at 0 ms is not cut by channel 9 at 62.5 ms but by its own channel at 125 ms.
  expect_cases({
      // The track ends at 500 ms, after each channel's last hit: there.
      {"channel 10 by default", two_channels, nullptr, "len 500 0 0\ns_sd 250 200 0.503937\n", ""},
      {"--channel 1", two_channels, [](score::options& o) { o.channel = 1; }, "len 500 0 0\ns_bd 0 300 1\n",
       ""},
      {"--channel all", two_channels, [](score::options& o) { o.channel = 0; },
       "len 560 0 0\ns_bd 0 300 1\ns_sd 250 200 0.503937\ns_hhc 500 60 0.503937\n", ""},
      {"notes without a voice: one warning listing each note, with its name and count",
       smf::file(0, 480,
                 {track()
                      .note_on(0, 10, 49, 90)
                      .note_on(0, 10, 36, 90)
                      .note_on(240, 10, 49, 90)
                      .note_on(0, 10, 90, 1)
                      .end()}),
       nullptr, "len 250 0 0\ns_bd 0 300 0.70866144\n",
       "t.mid: byte 23: warning: notes without a voice skipped: 49 (Crash Cymbal 1) 2 times, 90 once; map "
       "one "
       "with --map NOTE=VOICE (s_bd, s_sd, s_hhc or s_hho)\n"},
      {"electronic kits' notes: the nearest voice, each named once in a note",
       smf::file(0, 480,
                 {track()
                      .note_on(0, 10, 22, 127)
                      .note_on(240, 10, 26, 127)
                      .note_on(240, 10, 22, 127)
                      .note_on(0, 10, 45, 127)
                      .note_on(0, 10, 45, 127)
                      .note_on(0, 10, 51, 127)
                      .end()}),
       nullptr, "len 560 0 0\ns_hhc 0 60 1\ns_hho 250 250 1\ns_hhc 500 60 1\n",
       "t.mid: note: note 22 (closed hi-hat edge) is played as s_hhc, the nearest voice; choose another with "
       "--map 22=VOICE\n"
       "t.mid: note: note 26 (open hi-hat edge) is played as s_hho, the nearest voice; choose another with "
       "--map "
       "26=VOICE\n"
       "t.mid: byte 37: warning: notes without a voice skipped: 45 (Low Tom) 2 times, 51 (Ride Cymbal 1) "
       "once; "
       "map one with --map NOTE=VOICE (s_bd, s_sd, s_hhc or s_hho)\n"},
      {"--channel all: each warning names its channel",
       smf::file(0, 480,
                 {track()
                      .note_on(0, 10, 36, 127)
                      .note_on(0, 10, 49, 127)
                      .note_on(0, 3, 49, 127)
                      .note_on(0, 3, 50, 127)
                      .end()}),
       [](score::options& o) { o.channel = 0; }, "len 300 0 0\ns_bd 0 300 1\n",
       "t.mid: byte 31: warning: channel 3: notes without a voice skipped: 49 (Crash Cymbal 1) once, 50 "
       "(High "
       "Tom) once; map one with --map NOTE=VOICE (s_bd, s_sd, s_hhc or s_hho)\n"
       "t.mid: byte 27: warning: channel 10: notes without a voice skipped: 49 (Crash Cymbal 1) once; map "
       "one "
       "with --map NOTE=VOICE (s_bd, s_sd, s_hhc or s_hho)\n"},
      {"a window without hits says where the hits are",
       smf::file(
           0, 480,
           {track().note_on(24'000, 10, 36, 127).note_on(960, 10, 38, 127).note_on(0, 10, 49, 1).end()}),
       [](score::options& o) { o.start_milli = 30'000'000; }, "len 0 0 0\n",
       "t.mid: byte 34: warning: notes without a voice skipped: 49 (Crash Cymbal 1) once; map one with --map "
       "NOTE=VOICE (s_bd, s_sd, s_hhc or s_hho)\n"
       "t.mid: warning: no drum hit in the 10-second window from 30000 ms: the file's drum hits lie from "
       "25000 "
       "to 26000 ms; choose the window with --start MS\n"},
      {"--map a note", smf::file(0, 480, {track().note_on(0, 10, 49, 64).note_on(0, 10, 36, 64).end()}),
       [](score::options& o) {
         // The map is indexed by MIDI note number. Note 49 has no voice by default and would be
         // skipped with a warning; mapped, it sounds as an open hat for 400 ms and the diagnostics
         // stay empty.
         o.note_map[49] = score::voice::hho;
         // A mapping also replaces a default voice: note 36 is a bass drum of 300 ms in the other
         // cases, and here becomes a snare of 200 ms.
         o.note_map[36] = score::voice::sd;
       },
       "len 400 0 0\ns_sd 0 200 0.503937\ns_hho 0 400 0.503937\n", ""},
      {"an open hat is cut by the next hat of its channel, a pedal hat too",
       smf::file(0, 480,
                 {track().note_on(0, 10, 46, 64).note_on(60, 9, 42, 64).note_on(60, 10, 44, 64).end()}),
       [](score::options& o) { o.channel = 0; },
       "len 185 0 0\ns_hho 0 125 0.503937\ns_hhc 62.5 60 0.503937\ns_hhc 125 60 0.503937\n",
       "t.mid: note: note 44 (pedal hi-hat) is played as s_hhc, the nearest voice; choose another with --map "
       "44=VOICE\n"},
      {"notes beyond the window are dropped with a warning",
       smf::file(
           0, 480,
           {track().note_on(0, 10, 36, 127).note_on(48'000, 10, 36, 127).note_on(1, 10, 38, 127).end()}),
       // The track runs past the window: the pattern fills it.
       nullptr, "len 10000 0 0\ns_bd 0 300 1\n",
       "t.mid: warning: 2 hits lie outside the 10-second window from 0 ms: dropped; choose the window with "
       "--start "
       "MS\n"},
      {"--start chooses the window",
       smf::file(
           0, 480,
           {track().note_on(0, 10, 36, 127).note_on(19'200, 10, 36, 127).note_on(1, 10, 38, 127).end()}),
       [](score::options& o) { o.start_milli = 20'000'000; }, "len 300 0 0\ns_bd 0 300 1\ns_sd 1.042 200 1\n",
       "t.mid: warning: 1 hit lies outside the 10-second window from 20000 ms: dropped; choose the window "
       "with "
       "--start MS\n"},
  });
}

// Each case breaks one rule of the format, or holds nothing that can be played, and must give an
// exact message and no script. Errors in the file's structure carry the byte where the broken item
// starts; a lack of notes on the chosen channel belongs to no single byte, so those messages have
// none.
TEST(ImportMidi, MalformedFilesAreErrorsWithTheirByte) {
  struct error_case {
    const char* what;
    smf::bytes file;
    std::string diagnostics;
    // Last and null by default, so that the rows which need no options can leave it out. There is
    // no field for the script, because it must be empty in every case.
    void (*set)(score::options&) = nullptr;
  };
  // Eight bytes: four for the note with its delta time and four for the end of track. A file with
  // this one track is therefore 30 bytes long, and one with two such tracks 46, the position given
  // where a third track is announced but absent.
  const smf::bytes notes = track().note_on(0, 10, 36, 127).end().data();
  // Wraps raw event bytes in a chunk whose length is right, so that the fault lies in the events
  // alone. The first delta time is at byte 22, and after a delta of one byte the event's status is
  // at 23, the position most of these cases expect.
  auto one_track = [](std::initializer_list<std::uint8_t> events) {
    return with_chunks(0, 480, 1, {{"MTrk", smf::bytes(events)}});
  };
  // Some positions and sizes need working out. The length bytes 0x83 0x00 carry seven bits each, 3
  // times 128 plus 0, hence 384. The number of five bytes is reported at 22, where it starts. A
  // bad or absent data byte is reported at its message's status byte, 23. The lone delta time
  // stands at byte 26, and the error names 27, where its event should have begun. The two bad
  // header chunks are written out by hand, because with_chunks writes a correct length of 6.
  const std::vector<error_case> cases = {
      {"format 2", with_chunks(2, 480, 1, {{"MTrk", notes}}),
       "t.mid: byte 8: error: format 2 (independent sequences) is not supported: only formats 0 and 1\n"},
      {"format 7", with_chunks(7, 480, 1, {{"MTrk", notes}}),
       "t.mid: byte 8: error: format 7 is no Standard MIDI File format (0, 1 or 2)\n"},
      {"a header chunk shorter than 6",
       {'M', 'T', 'h', 'd', 0, 0, 0, 5, 0, 0, 0, 1, 1, 0xE0},
       "t.mid: byte 4: error: header chunk of 5 bytes: it needs 6\n"},
      {"a header chunk longer than the file",
       {'M', 'T', 'h', 'd', 0, 0, 1, 0, 0, 0, 0, 1, 1, 0xE0},
       "t.mid: byte 4: error: header chunk of 256 bytes runs past the end of the file\n"},
      {"0 ticks per quarter", with_chunks(0, 0, 1, {{"MTrk", notes}}),
       "t.mid: byte 12: error: time division of 0 ticks per quarter note\n"},
      {"SMPTE 23 frames", with_chunks(0, smf::smpte_division(23, 10), 1, {{"MTrk", notes}}),
       "t.mid: byte 12: error: SMPTE division of 23 frames per second: only 24, 25, 29 (30 drop-frame) and "
       "30\n"},
      {"SMPTE 0 ticks per frame", with_chunks(0, smf::smpte_division(25, 0), 1, {{"MTrk", notes}}),
       "t.mid: byte 13: error: SMPTE division of 0 ticks per frame\n"},
      {"running status before any status byte", one_track({0x00, 0x24, 0x64}),
       "t.mid: byte 23: error: data byte 0x24 without a status byte (running status before any message)\n"},
      {"a variable-length number of five bytes", one_track({0x81, 0x81, 0x81, 0x81, 0x01, 0x99, 0x24, 0x64}),
       "t.mid: byte 22: error: a variable-length number longer than four bytes\n"},
      {"a meta event longer than its track", one_track({0x00, 0xFF, 0x01, 0x10, 'a'}),
       "t.mid: byte 23: error: meta event of 16 bytes runs past the end of its track (1 bytes remain)\n"},
      {"a system-exclusive event longer than its track", one_track({0x00, 0xF0, 0x83, 0x00, 1, 2}),
       "t.mid: byte 23: error: system-exclusive event of 384 bytes runs past the end of its track (2 bytes "
       "remain)\n"},
      {"a status byte no file holds", one_track({0x00, 0xF4}),
       "t.mid: byte 23: error: status byte 0xF4 cannot stand in a MIDI file\n"},
      {"a data byte with its high bit set", one_track({0x00, 0x99, 0x24, 0xE4}),
       "t.mid: byte 23: error: a channel message whose data byte has its high bit set\n"},
      {"a channel message cut by its track's end", one_track({0x00, 0x99, 0x24}),
       "t.mid: byte 23: error: the track ends inside a channel message\n"},
      {"a delta time without its event", one_track({0x00, 0x99, 0x24, 0x40, 0x10}),
       "t.mid: byte 27: error: the track ends after a delta time, without its event\n"},
      {"a set-tempo event of 2 bytes", one_track({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}),
       "t.mid: byte 23: error: set-tempo event of 2 bytes: it needs 3\n"},
      {"a tempo of 0", one_track({0x00, 0xFF, 0x51, 0x03, 0, 0, 0}),
       "t.mid: byte 23: error: a tempo of 0 microseconds per quarter note\n"},
      {"a track chunk longer than the file",
       [&] {
         smf::bytes b = with_chunks(0, 480, 1, {{"MTrk", notes}});
         // Byte 21 is the low byte of the track's length, so this turns 8 into 64 while the file
         // keeps its 30 bytes. The message points at the chunk's start, byte 14, and counts the 8
         // bytes of data that are there.
         b[21] = 0x40;
         return b;
       }(),
       "t.mid: byte 14: error: chunk of 64 bytes runs past the end of the file (8 bytes remain)\n"},
      {"fewer tracks than the header announces", with_chunks(1, 480, 3, {{"MTrk", notes}, {"MTrk", notes}}),
       "t.mid: byte 46: error: the header announces 3 tracks but the file ends after 2\n"},
      {"no track at all", with_chunks(0, 480, 0, {{"abcd", {}}}),
       "t.mid: byte 22: error: no track chunk (MTrk)\n"},
      {"a chunk header cut short",
       [&] {
         smf::bytes b = with_chunks(0, 480, 1, {{"MTrk", notes}});
         // The announced track is already complete at byte 30. Three stray bytes after it are
         // still an error: they are read as the start of another chunk header, not passed over as
         // padding.
         b.insert(b.end(), {'M', 'T', 'r'});
         return b;
       }(),
       "t.mid: byte 30: error: the file ends inside a chunk header (3 of its 8 bytes)\n"},
      {"no notes", with_chunks(0, 480, 1, {{"MTrk", track().tempo(0, 400'000).end().data()}}),
       "t.mid: error: the file holds no notes\n"},
      {"notes on other channels only",
       smf::file(
           1, 480,
           {track().note_on(0, 1, 36, 1).end(), track().note_on(0, 3, 36, 1).note_on(0, 16, 36, 1).end()}),
       "t.mid: error: no notes on channel 10; notes are on channels 1, 3 and 16: choose with --channel N or "
       "--channel "
       "all\n"},
      {"toms and timbales only: no note has a voice, so nothing would sound",
       smf::file(0, 480,
                 {track()
                      .note_on(0, 10, 45, 90)
                      .note_on(240, 10, 65, 90)
                      .note_on(240, 10, 45, 90)
                      .note_on(0, 10, 66, 90)
                      .end()}),
       "t.mid: byte 23: error: no note the file plays has a voice, so nothing would sound: 45 (Low Tom) 2 "
       "times, 65 (High Timbale) once, 66 (Low Timbale) once; map one with --map NOTE=VOICE (s_bd, s_sd, "
       "s_hhc or s_hho), as in --map 45=s_sd\n"},
      {"--channel all: the channels' notes in one error",
       smf::file(0, 480, {track().note_on(0, 3, 50, 90).note_on(0, 10, 41, 90).note_on(0, 10, 41, 90).end()}),
       "t.mid: byte 23: error: no note the file plays has a voice, so nothing would sound: channel 3: 50 "
       "(High Tom) once; channel 10: 41 (Low Floor Tom) 2 times; map one with --map NOTE=VOICE (s_bd, s_sd, "
       "s_hhc or s_hho), as in --map 41=s_sd\n",
       [](score::options& o) { o.channel = 0; }},
      {"not a MIDI file, read as one",
       {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0},
       "t.mid: byte 0: error: not a Standard MIDI File: it does not start with MThd\n"},
  };
  for (const error_case& c : cases) {
    score::options o;
    // Forced, so that the MIDI reader judges even the last case, which begins with RIFF instead of
    // MThd. It is set before the case's own function, which may still change the options.
    o.from = score::options::format::midi;
    if (c.set != nullptr) {
      c.set(o);
    }
    const score::import_result r = import_midi(c.file, o);
    EXPECT_EQ(r.status, score::status_invalid) << c.what;
    // An error leaves no partial script, even when it is found after whole tracks of good notes,
    // as where the header announces 3 tracks and the file ends after 2.
    EXPECT_EQ(r.script, "") << c.what;
    EXPECT_EQ(r.diagnostics, c.diagnostics) << c.what;
  }
}

// Every proper prefix of a valid file is an error, never a crash nor a
// script.
TEST(ImportMidi, EveryTruncationIsAnError) {
  // A valid file with many kinds of item to cut through: meta, tempo and system-exclusive events,
  // running status, a delta of three bytes (200'000) and an unknown chunk between the tracks. The
  // header announces 2 tracks and the second is the last chunk, so a cut at a chunk boundary
  // leaves a track too few, and a cut elsewhere leaves a chunk or its header incomplete.
  const smf::bytes whole = with_chunks(
      1, 96, 2,
      {{"MTrk", track().meta(0, 0x03, "tempo").tempo(0, 500'000).tempo(192, 250'000).end().data()},
       {"XFIH", smf::bytes(7, 1)},
       {"MTrk", track()
                    .sysex(0, "abc")
                    .note_on(96, 10, 36, 100)
                    .running(0, 42, 90)
                    .running(96, 42, 0)
                    .note_on(200'000, 10, 38, 100)
                    .end()
                    .data()}});
  score::options o;
  // The whole file has to pass first, or the errors below would prove nothing about the cuts. Its
  // last snare lies minutes beyond the 10-second window, which does not change the status.
  ASSERT_EQ(import_midi(whole, o).status, score::status_ok);
  // From the empty input, n = 0, up to one byte short of the whole file, which itself is left out
  // because it is valid.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    const smf::bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    // A prefix shorter than four bytes does not yet hold all of MThd, so detection has less to go
    // on than the forced format has. Both ways must end in an error.
    for (const score::options::format f : {score::options::format::detect, score::options::format::midi}) {
      o.from = f;
      const score::import_result r = import_midi(cut, o);
      EXPECT_EQ(r.status, score::status_invalid) << n << " bytes";
      EXPECT_EQ(r.script, "") << n << " bytes";
      // The wording differs with the place of the cut and with the format setting, so only the
      // input's name and the error mark are looked for, not a whole message.
      EXPECT_NE(r.diagnostics.find("t.mid"), std::string::npos) << n << " bytes";
      EXPECT_NE(r.diagnostics.find(": error: "), std::string::npos) << n << " bytes";
    }
  }
}

}  // namespace
