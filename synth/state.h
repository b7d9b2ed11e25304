// The render state: everything one render needs, in one object that every
// voice, "len" and the writer take explicitly. It owns the mix buffer `os` of
// ten seconds of 16-bit samples into which every voice adds, the count
// `steps` of its leading samples that form the output, the noise source's
// state, and what the fast path keeps for this render (the bass drum's
// tables, the envelope cache, the certified evaluation's counts). Two states
// render independently; nothing else in the synthesis is writable.
//
// The start state is all zero bytes: a state in static storage, or in memory
// from make_render_state, is ready to render, and the pages of its buffer and
// tables that no voice reaches are never touched.
//
// synth/ includes only the standard library and the system's memory calls;
// this header only synth/state_data.h, the types of its members.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "synth/constants.h"
#include "synth/state_data.h"

namespace synth {

struct render_state {
  std::array<std::int16_t, capacity> os;
  // Number of leading samples of os that form the output; set only by "len".
  std::int32_t steps;
  // The noise source (synth/noise.h), never reseeded within a render.
  std::uint64_t noise;

  // Every sample of os at or beyond this index is zero. Renderers raise it as
  // they mix; it lets clearing and writing skip the part of the buffer that no
  // voice has reached, whose pages the process then never has to touch.
  std::int32_t written_end;
  // claim has asked for the pages below this index already.
  std::int64_t populated_end;

  fast::isa_choice isa;
  // Whether the platform's pow is exact at whole exponents
  // (fastmath::platform_pow_exact_at_integers): 0 not asked yet, 1 yes, 2 no.
  std::uint8_t pow_whole;
  fast::counters stats;
  fast::envelope_cache envelopes;
  bd_tables tables;
};

// The size of a huge page, 2 MiB: the alignment at which a state's buffer
// can be backed by one (advise_pages). A state in static storage declared
// with this alignment has it.
inline constexpr std::size_t huge_page = std::size_t{1} << 21;

// Fresh zeroed memory of `bytes` bytes starting at a huge page boundary, whose
// pages cost nothing until they are used, for a render state or an object
// that holds one first; nullptr when there is none. Given back with
// free_zeroed of the same size.
void* zeroed_memory(std::size_t bytes);
void free_zeroed(void* p, std::size_t bytes);

// A state of its own in such memory, or nullptr when there is no memory for
// it.
struct state_deleter {
  void operator()(render_state* r) const;
};
using state_ptr = std::unique_ptr<render_state, state_deleter>;
state_ptr make_render_state();

// Asks the system to back the whole huge pages inside r with huge pages;
// make_render_state does it for its states, a state in static storage must be
// given it before anything reads or writes the state, since a page once
// touched keeps the range it lies in from becoming a huge page. A render
// touches the buffer from its start and usually most of it, and one fault
// that clears a 2 MiB page costs less than the faults of the 215 small pages
// the buffer spans; the bass drum's tables behind it gain the same. Without
// the system's support, or for a state not aligned to a huge page, it changes
// nothing but the speed.
void advise_pages(render_state& r);

// Brings r back to the start state of a new state, for callers that render
// more than one script with one state: the buffer, the sample count, the
// noise source and everything the last render worked out (no render starts
// from another's tables or envelopes). What is kept is not the render's:
// the choice of the block code's copy (isa) and which of the buffer's pages
// are in memory (populated_end).
void reset(render_state& r);

// Makes os[first] .. os[end-1] part of the written region, end being above
// written_end: the pages not yet touched are allocated in one request, so the
// first add into each costs no fault for the read and another for the write.
void claim(render_state& r, std::int64_t first, std::int64_t end);

// Zeroes os[0] .. os[steps-1]; samples at or beyond steps keep their values.
void clear_os(render_state& r);

// The mixing rule for one sample: adds the low 16 bits of v to s modulo
// 65536 (two's complement wraparound, no clipping).
inline void mix_into(std::int16_t& s, std::int32_t v) {
  const auto sum = static_cast<std::uint16_t>(static_cast<std::uint16_t>(s) + static_cast<std::uint16_t>(v));
  s = static_cast<std::int16_t>(sum);
}

// Mixes v into os[k]. Positions outside the buffer are ignored, so a caller
// may pass any position.
inline void mix(render_state& r, std::int64_t k, std::int32_t v) {
  if (k < 0 || k >= capacity) {
    return;
  }
  if (k >= r.written_end) {
    r.written_end = static_cast<std::int32_t>(k + 1);
  }
  mix_into(r.os[static_cast<std::size_t>(k)], v);
}

// Adds v to an exact target at k, any position.
inline void mix(exact_buffer& out, std::int64_t k, std::int32_t v) {
  if (k < 0 || k >= capacity) {
    return;
  }
  out.data[k] += v;
  out.touch(k, k + 1);
}

// Mixes v[0] .. v[count-1] (16- or 32-bit values, from an array or
// anything else indexed so) into os[first] .. os[first+count-1], which must
// all lie inside the buffer. A loop the compiler can vectorise.
template <class Values>
inline void mix_span(render_state& r, std::int64_t first, const Values& v, std::size_t count) {
  if (first + static_cast<std::int64_t>(count) > r.written_end) {
    claim(r, first, first + static_cast<std::int64_t>(count));
  }
  std::int16_t* out = r.os.data() + first;
  for (std::size_t j = 0; j < count; ++j) {
    mix_into(out[j], v[j]);
  }
}

// The same added to an exact target, nothing wrapped.
template <class Values>
inline void mix_span(exact_buffer& out, std::int64_t first, const Values& v, std::size_t count) {
  std::int64_t* exact = out.data + first;
  for (std::size_t j = 0; j < count; ++j) {
    exact[j] += v[j];
  }
  out.touch(first, first + static_cast<std::int64_t>(count));
}

}  // namespace synth
