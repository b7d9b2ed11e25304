// Tables of the voice formulas that depend only on the offset i and the
// voice's length: computed once per length, reused by every later voice of
// that kind and length. A table is a pure function of its kind and length,
// so reading it instead of computing gives the same doubles.
//
// Memory is fixed: the tables share one static arena and a directory of a few
// dozen entries. When a new table does not fit, every table is dropped and
// the arena is reused from its start. Tables are filled lazily, only up to
// the largest offset a voice has asked for, so untouched parts cost nothing.
#pragma once

#include <cstdint>

namespace synth {

enum class table_kind : std::uint8_t {
  // The bass drum's shape bd_shape(bd_decay(i, length), bd_inner(i)) as the
  // fast kernels give it (fast::bd_shapes); every value made from it is
  // certified by fast::bd_scaled. The other voices need no table: their
  // certified block evaluation is as fast as reading one.
  bd_value,
};

// The values of kind for a voice of length samples, for reading offsets
// from .. upto-1; the table is filled from offset 0. Returns nullptr when no
// table can hold them (upto above the length or above the buffer's capacity:
// only voices starting before the buffer reach such offsets), or when filling
// the missing offsets before `from` would cost more than the offsets asked
// for; the caller then evaluates the formula itself. The pointer stays valid
// until the next call.
const double* table(table_kind kind, std::int32_t length, std::int64_t from, std::int64_t upto);

// Drops every per-length table (when the arena is full).
void clear_tables();

// Drops every table. Not needed for
// correctness (a table is a pure function of its kind and length); lets a
// benchmark start each run cold, as in a new process.
void clear_all_tables();

}  // namespace synth
