/*
 * Caches bass drum data in the render state at two levels: shapes per length, packed one after
 * another in an arena, and integer values for the last length and amplitude. A value request
 * extends its run from the shapes, or computes directly when no shape table can serve it. Both
 * caches hold an unbroken run from offset 0, so a filled count alone tells what is valid.
 */
#include "synth/tables.h"

#include <algorithm>

#include "synth/fastblock.h"
#include "synth/state.h"

namespace synth {

namespace {

bd_tables::entry* find(bd_tables& t, std::int32_t length) {
  for (std::size_t j = 0; j < t.entries; ++j) {
    if (t.directory[j].length == length) {
      return &t.directory[j];
    }
  }
  return nullptr;
}

// A new, empty table with room for min(length, capacity) offsets.
bd_tables::entry* add(bd_tables& t, std::int32_t length) {
  // The full size is reserved at once, so later fills extend the table in place.
  const auto size = static_cast<std::size_t>(std::min(length, capacity));
  if (t.entries == bd_tables::max_tables || bd_tables::arena_doubles - t.arena_used < size) {
    clear_tables(t);
  }
  bd_tables::entry& e = t.directory[t.entries++];
  e = {length, t.arena_used, 0};
  t.arena_used += size;
  return &e;
}

}  // namespace

const double* bd_shape_table(render_state& r, std::int32_t length, std::int64_t from, std::int64_t upto) {
  if (from < 0 || upto <= from || upto > length || upto > capacity) {
    return nullptr;
  }
  bd_tables& t = r.tables;
  bd_tables::entry* e = find(t, length);
  const auto first = static_cast<std::size_t>(from);
  const auto want = static_cast<std::size_t>(upto);
  const std::size_t filled = e != nullptr ? e->filled : 0;
  // Tested before add, so a refused request neither takes an entry nor drops tables. With nothing
  // filled, offsets 1000 to 1099 are refused (1000 > 100), while 1000 to 2999 are filled from 0.
  if (filled < want && first > filled && first - filled > want - first) {
    return nullptr;  // the fill would be mostly offsets nobody asked for
  }
  if (e == nullptr) {
    e = add(t, length);
  }
  double* values = t.arena.data() + e->first;
  if (e->filled < want) {
    fast::bd_shapes(r, length, static_cast<std::int64_t>(e->filled), upto, values + e->filled);
    e->filled = want;
  }
  return values;
}

const std::int32_t* bd_value_table(render_state& r, std::int32_t length, float a, std::int64_t from,
                                   std::int64_t upto) {
  if (from < 0 || upto <= from || upto > static_cast<std::int64_t>(bd_tables::value_ints)) {
    return nullptr;
  }
  bd_tables& t = r.tables;
  // Equal amplitudes give equal values (+0 and -0 both give zeros); a NaN
  // never matches and is computed each time.
  const bool same = t.values_filled > 0 && t.values_length == length && t.values_a == a;
  const auto filled = static_cast<std::int64_t>(same ? t.values_filled : 0);
  if (filled < upto && from > filled && from - filled > upto - from) {
    return nullptr;  // the fill would be mostly offsets nobody asked for
  }
  if (!same) {
    t.values_length = length;
    t.values_a = a;
    t.values_filled = 0;
  }
  std::int32_t* v = t.values.data();
  if (filled < upto) {
    // Starts at filled, not from, because the run must stay unbroken.
    const double* B = bd_shape_table(r, length, filled, upto);
    if (B != nullptr) {
      fast::bd_scaled(r, B + filled, length, a, filled, upto, v + filled);
    } else {
      fast::bd_values(r, length, a, filled, upto, v + filled);
    }
    t.values_filled = static_cast<std::size_t>(upto);
  }
  return v;
}

// Resets only the counts; the value cache survives, as it holds no pointer into the arena.
void clear_tables(bd_tables& t) {
  t.entries = 0;
  t.arena_used = 0;
}

}  // namespace synth
