// Writes drumwav-import's inputs: the example MIDI groove, and the large
// generated files the import benchmark converts.
//   import_inputs groove FILE        examples/groove.mid
//   import_inputs midi FILE MB       a MIDI file of about MB megabytes
//   import_inputs tab FILE MB        a tab of about MB megabytes
//   import_inputs chord FILE N NOTE  N notes of NOTE at once, ten seconds long
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "import_groove.h"
#include "import_smf.h"

namespace {

bool write(const char* path, const void* data, std::size_t n) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) {
    std::perror(path);
    return false;
  }
  const bool ok = std::fwrite(data, 1, n, f) == n;
  return std::fclose(f) == 0 && ok;
}

// A format 1 file: a tempo track with a change every bar, and one drum track
// of sixteenths (kick, snare, hats under running status) that lasts hours,
// so that nearly every note lies beyond the 10-second window.
smf::bytes big_midi(std::size_t megabytes) {
  const std::size_t target = megabytes << 20;
  smf::track tempo;
  smf::track drums;
  drums.note_on(0, 10, 42, 80);
  std::size_t bars = 0;
  constexpr std::size_t tempo_bars = 1000;  // a tempo change on each of the first 1000 bars
  while (drums.data().size() < target) {
    if (bars < tempo_bars) {
      tempo.tempo(bars == 0 ? 0 : 1920, bars % 2 == 0 ? 500'000 : 480'000);
    }
    for (int step = 0; step < 16; ++step) {
      drums.running(step == 0 ? 0 : 120, step % 4 == 0 ? 36 : 42, 64 + step);
      drums.running(0, step % 8 == 4 ? 38 : 44, 90);
      drums.running(60, 42, 0);
    }
    ++bars;
  }
  return smf::file(1, 480, {tempo.end(), drums.end()});
}

std::string big_tab(std::size_t megabytes) {
  const std::size_t target = megabytes << 20;
  std::string t = "Generated groove\nTempo: 120\n\n";
  while (t.size() < target) {
    t += "HH|x-x-x-x-x-x-x-x-|x-x-x-x-x-x-x-o-|\n";
    t += "SD|----o-------o---|----o--g-g--o---|\n";
    t += "BD|o-------o-o-----|o-------o-o---o-| x2\n\n";
  }
  return t;
}

// A chord: count note-ons of one drum note on tick 0 (4 bytes each), released
// and the track ended ten seconds later (120 bpm, 480 ticks a quarter note),
// so that the pattern is the whole 10-second window.
smf::bytes chord_midi(std::size_t count, int note) {
  smf::track drums;
  for (std::size_t k = 0; k < count; ++k) {
    drums.note_on(0, 10, note, 100);
  }
  drums.note_off(20 * 480, 10, note);
  return smf::file(0, 480, {drums.end()});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "groove") == 0) {
    const smf::bytes b = smf::example_groove();
    return write(argv[2], b.data(), b.size()) ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "midi") == 0) {
    const smf::bytes b = big_midi(std::strtoul(argv[3], nullptr, 10));
    return write(argv[2], b.data(), b.size()) ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "tab") == 0) {
    const std::string t = big_tab(std::strtoul(argv[3], nullptr, 10));
    return write(argv[2], t.data(), t.size()) ? 0 : 1;
  }
  if (argc == 5 && std::strcmp(argv[1], "chord") == 0) {
    const smf::bytes b = chord_midi(std::strtoul(argv[3], nullptr, 10), std::atoi(argv[4]));
    return write(argv[2], b.data(), b.size()) ? 0 : 1;
  }
  std::fputs("Usage: import_inputs groove FILE | midi FILE MB | tab FILE MB | chord FILE N NOTE\n", stderr);
  return 2;
}
