#include "synth/tables.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "synth/buffer.h"
#include "synth/fastblock.h"

namespace synth {

namespace {

// 7.5 MiB of doubles: two tables of the full buffer length fit at once. With
// the rest of the program, the process stays under 16 MB.
constexpr std::size_t arena_doubles = 983040;
constexpr std::size_t max_tables = 64;

struct entry {
  std::int32_t length;
  std::size_t first;   // index of offset 0 in the arena
  std::size_t filled;  // offsets 0 .. filled-1 hold their values
};

// Static storage: untouched pages of the arena are never made resident.
std::array<double, arena_doubles> arena;
std::array<entry, max_tables> directory;
std::size_t entries = 0;
std::size_t arena_used = 0;
bool frozen = false;

entry* find(std::int32_t length) {
  for (std::size_t j = 0; j < entries; ++j) {
    if (directory[j].length == length) {
      return &directory[j];
    }
  }
  return nullptr;
}

// A new, empty table with room for min(length, capacity) offsets.
entry* add(std::int32_t length) {
  const auto size = static_cast<std::size_t>(std::min(length, capacity));
  if (entries == max_tables || arena_doubles - arena_used < size) {
    clear_tables();
  }
  entry& e = directory[entries++];
  e = {length, arena_used, 0};
  arena_used += size;
  return &e;
}

}  // namespace

const double* bd_shape_table(std::int32_t length, std::int64_t from, std::int64_t upto) {
  if (from < 0 || upto <= from || upto > length || upto > capacity) {
    return nullptr;
  }
  entry* e = find(length);
  const auto first = static_cast<std::size_t>(from);
  const auto want = static_cast<std::size_t>(upto);
  const std::size_t filled = e != nullptr ? e->filled : 0;
  if (frozen) {
    return e != nullptr && e->filled >= want ? arena.data() + e->first : nullptr;
  }
  if (filled < want && first > filled && first - filled > want - first) {
    return nullptr;  // the fill would be mostly offsets nobody asked for
  }
  if (e == nullptr) {
    e = add(length);
  }
  double* values = arena.data() + e->first;
  if (e->filled < want) {
    fast::bd_shapes(length, static_cast<std::int64_t>(e->filled), upto, values + e->filled);
    e->filled = want;
  }
  return values;
}

void freeze_tables(bool on) { frozen = on; }

void clear_tables() {
  entries = 0;
  arena_used = 0;
}

}  // namespace synth
