// The bass drum's per-length table: its shape before the amplitude scale,
// bd_shape(decay(24, i, length), bd_inner(i)) as the fast kernels give it
// (fast::bd_shapes), depends only on the offset i and the drum's length, so it
// is computed once per length and reused by every later bass drum of that
// length in the same render; every value made from it is certified by
// fast::bd_scaled. A table is a pure function of the length, so reading it
// gives the same doubles as computing them. The other voices need no table:
// their certified block evaluation is as fast as reading one.
//
// Memory is fixed: the tables of a render share one arena of its state and a
// directory of a few dozen entries. When a new table does not fit, every
// table is dropped and the arena is reused from its start. Tables are filled
// lazily, only up to the largest offset a drum has asked for, so the arena's
// untouched pages cost nothing.
#pragma once

#include <cstdint>

#include "synth/state_data.h"

namespace synth {

struct render_state;

// The shapes of a bass drum of length samples, for reading offsets from ..
// upto-1, from r's tables; the table is filled from offset 0 and the pointer
// is that of offset 0. Returns nullptr when no table can hold them (upto above
// the length or above the buffer's capacity: only drums starting before the
// buffer reach such offsets), or when filling the missing offsets before
// `from` would cost more than the offsets asked for; the caller then
// evaluates the shapes itself. The pointer stays valid until the next call.
const double* bd_shape_table(render_state& r, std::int32_t length, std::int64_t from, std::int64_t upto);

// The values v (fast::bd_scaled's) of a bass drum of length samples and
// amplitude a, for offsets from .. upto-1, from r's last values: kept from
// the last drum of that length and amplitude, filled from offset 0 as far as
// asked, and the pointer is that of offset 0. Returns nullptr when they do
// not fit (upto above bd_tables::value_ints) or when filling the missing
// offsets before `from` would cost more than the offsets asked for; the
// caller then computes them itself. The pointer stays valid until the next
// call.
const std::int32_t* bd_value_table(render_state& r, std::int32_t length, float a, std::int64_t from,
                                   std::int64_t upto);

// Drops every table: when the arena is full, and for a benchmark that starts
// each run cold, as in a new process (a table is a pure function of its
// length, so this is never needed for correctness).
void clear_tables(bd_tables& t);

}  // namespace synth
