// The data types a render state holds besides its buffer: the exact target a
// checker adds a voice's full values into, the certified evaluation's counts
// and instruction-set choice, the envelope cache and the bass drum's
// per-length tables. The bottom of synth/: it includes only synth/constants.h
// and the standard library, and every other header of the folder may include
// it (synth/state.h assembles the state from these).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "synth/constants.h"

namespace synth {

// An exact target: a 64-bit buffer of capacity samples into which a voice
// adds its full values, before any low 16 bits are taken, so that a caller
// reads each voice's true values, and the sum of several voices, with nothing
// wrapped (synth::add_exact, synth/voices.h). It records the range of
// positions written since its last clear, so a caller can visit only those.
struct exact_buffer {
  std::int64_t* data = nullptr;  // capacity values
  std::int64_t lo = capacity;    // first position written, capacity if none
  std::int64_t hi = 0;           // one past the last position written

  void touch(std::int64_t first, std::int64_t end) {
    lo = first < lo ? first : lo;
    hi = end > hi ? end : hi;
  }
  void clear_range() {
    lo = capacity;
    hi = 0;
  }
};

namespace fast {

// What the certified evaluation (synth/fastblock.h) did in one render.
struct counters {
  std::uint64_t samples;     // values produced by the block functions
  std::uint64_t fallbacks;   // of them, recomputed with the platform functions
  std::uint64_t mismatches;  // force_fallback: certified values that differed (must stay 0)
};

// The copy of the block code a render uses: the processor's own (AVX2 where
// it has it) unless a test asked for the baseline one.
enum class isa_choice : std::uint8_t { processor, baseline };

// Samples per block: enough for the kernels of many samples to overlap, small
// enough for the block's arrays to stay in the first-level cache.
inline constexpr int block = 256;

// The envelope 2^-(c*i/len) of a block, as the product of its value at the
// block's first offset i0 and the steps 2^-(c*j/len), j < block, which are the
// same for every block of a voice: one multiplication per sample. The bound
// of this product is certify::envelope_rel.
struct envelope {
  double c;    // halvings over the voice length
  double len;  // the voice length as a real
  std::array<double, block> step;
  // The steps rounded to single precision, for the hi-hats' single-precision
  // values.
  std::array<float, block> step_single;
};

// The envelopes of the last few voices a render made: voices of one length
// often follow each other, and an envelope depends on the halvings and the
// length alone. All zero is empty.
struct envelope_cache {
  static constexpr int kept = 8;
  struct slot {
    bool used;
    std::int32_t length;
    envelope env;
  };
  std::array<slot, kept> slots;
  int next;
};

}  // namespace fast

// The bass drum's per-length tables and its last values (synth/tables.h).
// All zero is empty.
struct bd_tables {
  // 7.2 MiB of doubles: two tables of the full buffer length fit at once,
  // and the whole state is four huge pages and 0.36 MB (the part past its
  // last whole huge page is in small pages, which only scripts of many long
  // drums reach).
  static constexpr std::size_t arena_doubles = 948224;
  static constexpr std::size_t max_tables = 64;

  struct entry {
    std::int32_t length;
    std::size_t first;   // index of offset 0 in the arena
    std::size_t filled;  // offsets 0 .. filled-1 hold their values
  };

  // The values of the last bass drum whose audible offsets fit it (1.5 s):
  // a drum's values depend on its length and amplitude alone, and a pattern
  // repeats the same drum. Placed before the arena, so that with the buffer
  // it lies in the state's first huge page.
  static constexpr std::size_t value_ints = 65536;
  std::array<std::int32_t, value_ints> values;
  std::int32_t values_length;
  float values_a;
  std::size_t values_filled;  // offsets 0 .. values_filled-1 hold their values

  std::array<double, arena_doubles> arena;
  std::array<entry, max_tables> directory;
  std::size_t entries;
  std::size_t arena_used;
};

}  // namespace synth
