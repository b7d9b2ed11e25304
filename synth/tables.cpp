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
  table_kind kind;
  std::int32_t length;
  std::size_t first;   // index of offset 0 in the arena
  std::size_t size;    // offsets the table can hold: min(length, capacity)
  std::size_t filled;  // offsets 0 .. filled-1 hold their values
};

// Static storage: untouched pages of the arena are never made resident.
std::array<double, arena_doubles> arena;
std::array<entry, max_tables> directory;
std::size_t entries = 0;
std::size_t arena_used = 0;

void fill(const entry& e, std::size_t upto) {
  double* out = arena.data() + e.first;
  switch (e.kind) {
    case table_kind::bd_value:
      fast::bd_shapes(e.length, static_cast<std::int64_t>(e.filled), static_cast<std::int64_t>(upto),
                      out + e.filled);
      break;
  }
}

entry* find(table_kind kind, std::int32_t length) {
  for (std::size_t j = 0; j < entries; ++j) {
    entry& e = directory[j];
    if (e.kind == kind && e.length == length) {
      return &e;
    }
  }
  return nullptr;
}

entry* add(table_kind kind, std::int32_t length) {
  const auto size = static_cast<std::size_t>(std::min(length, capacity));
  if (entries == max_tables || arena_doubles - arena_used < size) {
    clear_tables();
  }
  entry& e = directory[entries++];
  e = {kind, length, arena_used, size, 0};
  arena_used += size;
  return &e;
}

}  // namespace

const double* table(table_kind kind, std::int32_t length, std::int64_t from, std::int64_t upto) {
  if (from < 0 || upto <= from || upto > length || upto > capacity) {
    return nullptr;
  }
  entry* e = find(kind, length);
  const auto first = static_cast<std::size_t>(from);
  const auto want = static_cast<std::size_t>(upto);
  const std::size_t filled = e != nullptr ? e->filled : 0;
  if (filled < want && first > filled && first - filled > want - first) {
    return nullptr;  // the fill would be mostly offsets nobody asked for
  }
  if (e == nullptr) {
    e = add(kind, length);
  }
  if (e->filled < want) {
    fill(*e, want);
    e->filled = want;
  }
  return arena.data() + e->first;
}

void clear_tables() {
  entries = 0;
  arena_used = 0;
}

void clear_all_tables() { clear_tables(); }

}  // namespace synth
