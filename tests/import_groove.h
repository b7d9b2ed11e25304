// The example MIDI groove (examples/groove.mid), written by the project's
// own MIDI builder: four bars of drums on channel 10 with running status,
// note-offs as velocity 0, a system-exclusive message, and a tempo change
// from 100 to 110 bpm at the third bar in the tempo track.
#pragma once

#include <array>

#include "import_smf.h"

namespace smf {

inline bytes example_groove() {
  constexpr unsigned tpq = 480;
  constexpr std::uint32_t sixteenth = tpq / 4;
  track tempo;
  tempo.meta(0, 0x03, "groove")
      .event(0, {0xFF, 0x58, 0x04, 4, 2, 24, 8})  // 4/4
      .tempo(0, 600'000)                          // 100 bpm
      .tempo(8 * tpq, 545'455)                    // 110 bpm from bar 3
      .end();
  // One bar of sixteenths per instrument: velocity, 0 for a rest.
  constexpr std::array<int, 16> kick = {100, 0, 0, 0, 0, 0, 0, 90, 100, 0, 0, 0, 0, 0, 0, 0};
  constexpr std::array<int, 16> snare = {0, 0, 0, 0, 110, 0, 0, 30, 0, 0, 35, 0, 110, 0, 0, 30};
  constexpr std::array<int, 16> hat = {90, 0, 60, 0, 90, 0, 60, 0, 90, 0, 60, 0, 90, 0, 60, 0};
  track drums;
  drums.meta(0, 0x03, "drums").sysex(0, "\x7E\x7F\x09\x01\xF7");  // General MIDI on
  std::uint32_t wait = 0;                                         // ticks since the last event
  for (int bar = 0; bar < 4; ++bar) {
    for (std::size_t step = 0; step < 16; ++step) {
      bool first = true;  // the first event of a step carries the status byte
      auto hit = [&](int note, int velocity) {
        if (velocity == 0) {
          return;
        }
        if (first) {
          drums.note_on(wait, 10, note, velocity);
          first = false;
        } else {
          drums.running(wait, note, velocity);
        }
        wait = 0;
      };
      const bool open = bar % 2 == 1 && step == 14;
      hit(36, kick[step] - (bar == 3 && step == 8 ? 100 : 0));
      hit(38, snare[step]);
      hit(open ? 46 : 42, hat[step]);
      if (bar == 3 && step == 13) {
        hit(36, 95);  // a push into the next bar
      }
      if (!first) {
        // Note-offs as velocity 0 a thirty-second later, under the status.
        drums.running(sixteenth / 2, 36, 0);
        wait = sixteenth / 2;
      } else {
        wait += sixteenth;
      }
    }
  }
  drums.end(wait);
  return file(1, tpq, {tempo, drums});
}

}  // namespace smf
