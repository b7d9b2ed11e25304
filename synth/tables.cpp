#include "synth/tables.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "synth/buffer.h"
#include "synth/formulas.h"

namespace synth {

namespace {

// 7.5 MiB of doubles: two tables of the full buffer length fit at once (an
// open and a closed hi-hat of ten seconds). With the bass drum's inner table
// below and the rest of the program, the process stays under 16 MB.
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

// bd_inner(i) for i = 0 .. capacity-1, shared by the bass drum tables of every
// length; filled up to inner_filled.
std::array<double, capacity> inner;
std::size_t inner_filled = 0;

const double* inner_upto(std::size_t upto) {
  for (; inner_filled < upto; ++inner_filled) {
    inner[inner_filled] = bd_inner(static_cast<double>(inner_filled));
  }
  return inner.data();
}

void fill(const entry& e, std::size_t upto) {
  double* out = arena.data() + e.first;
  const std::int32_t length = e.length;
  switch (e.kind) {
    case table_kind::bd_value: {
      const double* A = inner_upto(upto);
      for (std::size_t i = e.filled; i < upto; ++i) {
        out[i] = bd_shape(bd_decay(static_cast<double>(i), length), A[i]);
      }
      break;
    }
    case table_kind::sd_decay:
      for (std::size_t i = e.filled; i < upto; ++i) {
        out[i] = sd_decay(static_cast<double>(i), length);
      }
      break;
    case table_kind::hat_decay:
      for (std::size_t i = e.filled; i < upto; ++i) {
        out[i] = hat_decay(static_cast<double>(i), length);
      }
      break;
    case table_kind::hho_body_decay:
      for (std::size_t i = e.filled; i < upto; ++i) {
        out[i] = hho_body_decay(static_cast<double>(i), length);
      }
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

void clear_all_tables() {
  clear_tables();
  inner_filled = 0;
}

}  // namespace synth
