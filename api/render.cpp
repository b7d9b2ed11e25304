// The render object and the C calls that render: one script, its stems,
// many on several threads (api/batch.cpp), and the samples and the WAV file
// copied out.
#include "api/render.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include "api/batch.h"
#include "synth/voices.h"
#include "wav/writer.h"

static_assert(static_cast<int>(synth::voice::bd) == DRUMWAV_BD &&
              static_cast<int>(synth::voice::sd) == DRUMWAV_SD &&
              static_cast<int>(synth::voice::hhc) == DRUMWAV_HHC &&
              static_cast<int>(synth::voice::hho) == DRUMWAV_HHO);
static_assert(synth::capacity == DRUMWAV_MAX_SAMPLES && wav::header_size == DRUMWAV_WAV_HEADER_SIZE);

namespace drumwav_api {

static_assert(std::is_trivially_destructible_v<script::line_reader>,
              "the reader's room is reused without a destructor call");
// Zeroed memory is used as the object without running a constructor, which this property allows.
static_assert(std::is_trivially_default_constructible_v<drumwav_render>);

// A render object's memory is the system's fresh zero pages, each untouched
// until a render uses it, the state first at a huge page boundary
// (synth::zeroed_memory, as synth::make_render_state makes a state alone).
// calloc gives such pages only for memory it takes from the system anew:
// memory a freed object gave back it zeroes whole, all 8.8 MB, faulting every
// page that free returned to the system, which made the start of a batch (its
// objects made one after the other) cost 6 ms an object.
drumwav_render* create_render() {
  auto* r = static_cast<drumwav_render*>(synth::zeroed_memory(sizeof(drumwav_render)));
  if (r != nullptr) {
    synth::advise_pages(r->state);
  }
  return r;
}

void free_render(drumwav_render* r) { synth::free_zeroed(r, sizeof(drumwav_render)); }

int render(drumwav_render& r, std::string_view script, const script::command_table* t,
           drumwav_error* err) noexcept {
  synth::reset(r.state);
  // The reader over the bytes: constructing it touches only its own room.
  auto* in = new (r.reader)
      script::line_reader(std::span(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()));
  switch (t == nullptr ? script::read_com(r.state, *in) : script::read_com(r.state, *in, *t)) {
    case script::outcome::done:
      return succeed(err);
    case script::outcome::data_missing: {
      const std::int64_t line = in->line_number();
      synth::reset(r.state);
      return fail(err, DRUMWAV_DATA_MISSING, line, "error : data missing");
    }
    case script::outcome::read_error:
      break;
  }
  synth::reset(r.state);
  return fail(err, DRUMWAV_INTERNAL_ERROR, 0, "the script could not be read");
}

std::span<const std::int16_t> samples(const drumwav_render& r) {
  return {r.state.os.data(), static_cast<std::size_t>(wav::sample_count(r.state))};
}

namespace {

// A voice's renderer with its amplitude taken to 0: it still draws its noise
// and covers its samples, adding zeros.
template <synth::renderer Real>
void silent(synth::render_state& r, std::int32_t start, std::int32_t length, double /*ampl*/) {
  Real(r, start, length, 0.0);
}

synth::renderer silent_of(synth::voice v) {
  switch (v) {
    case synth::voice::bd:
      return silent<synth::gen_bd>;
    case synth::voice::sd:
      return silent<synth::gen_sd>;
    case synth::voice::hhc:
      return silent<synth::gen_hhc>;
    case synth::voice::hho:
      return silent<synth::gen_hho>;
  }
  return silent<synth::gen_bd>;
}

// A voice that renders nothing: reading a script with it in every row
// gives the render's sample count and outcome, "len" being the only command
// that sets them.
void unrendered(synth::render_state& /*r*/, std::int32_t /*start*/, std::int32_t /*length*/,
                double /*ampl*/) {}

}  // namespace

script::command_table voice_table_of(unsigned mask) {
  script::command_table t = script::commands;
  for (const synth::voice v : synth::all_voices) {
    if ((mask & (1U << static_cast<unsigned>(v))) == 0) {
      t[v].render = silent_of(v);
    }
  }
  return t;
}

}  // namespace drumwav_api

extern "C" {

using drumwav_api::bytes_of;
using drumwav_api::fail;
using drumwav_api::succeed;

size_t drumwav_render_size(void) { return sizeof(drumwav_render); }

size_t drumwav_render_alignment(void) { return alignof(drumwav_render); }

drumwav_render* drumwav_render_create(void) { return drumwav_api::create_render(); }

void drumwav_render_free(drumwav_render* r) { drumwav_api::free_render(r); }

drumwav_render* drumwav_render_place(void* memory, size_t size, drumwav_error* err) {
  if (memory == nullptr || size < sizeof(drumwav_render) ||
      reinterpret_cast<std::uintptr_t>(memory) % alignof(drumwav_render) != 0) {
    fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "memory: NULL, smaller than drumwav_render_size() or misaligned");
    return nullptr;
  }
  succeed(err);
  // Zeroed memory holds a render object in its start state (synth/state.h):
  // the caller's bytes are the object, nothing is written here.
  return static_cast<drumwav_render*>(memory);
}

int drumwav_render_script(drumwav_render* r, const char* script, size_t size, drumwav_error* err) {
  if (r == nullptr || (script == nullptr && size > 0)) {
    return fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "render or script: NULL");
  }
  return drumwav_api::render(*r, bytes_of(script, size), nullptr, err);
}

int drumwav_render_count(drumwav_render* r, const char* script, size_t size, size_t* count,
                         drumwav_error* err) {
  if (count != nullptr) {
    *count = 0;
  }
  if (r == nullptr || (script == nullptr && size > 0)) {
    return fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "render or script: NULL");
  }
  static constexpr script::command_table counting = script::with_renderers(
      {{drumwav_api::unrendered, drumwav_api::unrendered, drumwav_api::unrendered, drumwav_api::unrendered}});
  const int status = drumwav_api::render(*r, bytes_of(script, size), &counting, err);
  if (count != nullptr) {
    *count = drumwav_api::samples(*r).size();
  }
  // Only the sample count was set: the object holds no samples.
  synth::reset(r->state);
  return status;
}

int drumwav_render_voices(drumwav_render* r, const char* script, size_t size, unsigned voices,
                          drumwav_error* err) {
  if (r == nullptr || (script == nullptr && size > 0)) {
    return fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "render or script: NULL");
  }
  const script::command_table t = drumwav_api::voice_table_of(voices);
  return drumwav_api::render(*r, bytes_of(script, size), &t, err);
}

const int16_t* drumwav_render_samples(const drumwav_render* r, size_t* count) {
  if (r == nullptr) {
    if (count != nullptr) {
      *count = 0;
    }
    return nullptr;
  }
  const std::span<const std::int16_t> s = drumwav_api::samples(*r);
  if (count != nullptr) {
    *count = s.size();
  }
  return s.data();
}

int drumwav_render_copy_samples(const drumwav_render* r, int16_t* out, size_t capacity, size_t* count,
                                drumwav_error* err) {
  if (r == nullptr || (out == nullptr && capacity > 0)) {
    return fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "render or out: NULL");
  }
  const std::span<const std::int16_t> s = drumwav_api::samples(*r);
  if (count != nullptr) {
    *count = s.size();
  }
  if (capacity < s.size()) {
    return fail(err, DRUMWAV_BUFFER_TOO_SMALL, 0, "out holds fewer samples than the render");
  }
  std::copy(s.begin(), s.end(), out);
  return succeed(err);
}

int drumwav_render_copy_wav(const drumwav_render* r, void* out, size_t capacity, size_t* size,
                            drumwav_error* err) {
  if (r == nullptr || (out == nullptr && capacity > 0)) {
    return fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "render or out: NULL");
  }
  const std::size_t total = wav::file_size(r->state);
  if (size != nullptr) {
    *size = total;
  }
  if (out == nullptr || capacity < total) {
    return fail(err, DRUMWAV_BUFFER_TOO_SMALL, 0, "out holds fewer bytes than the WAV file");
  }
  wav::store_file(r->state, static_cast<std::uint8_t*>(out));
  return succeed(err);
}

int drumwav_render_wav_header(const drumwav_render* r, void* out, size_t capacity, drumwav_error* err) {
  if (r == nullptr || (out == nullptr && capacity > 0)) {
    return fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "render or out: NULL");
  }
  if (out == nullptr || capacity < wav::header_size) {
    return fail(err, DRUMWAV_BUFFER_TOO_SMALL, 0, "out holds fewer bytes than the WAV header");
  }
  wav::store_header(r->state, static_cast<std::uint8_t*>(out));
  return succeed(err);
}

int drumwav_render_batch(drumwav_batch_entry* entries, size_t count, unsigned threads, drumwav_error* err) {
  if (entries == nullptr && count > 0) {
    return fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "entries: NULL");
  }
  return drumwav_api::render_entries(entries, count, threads, err);
}

int drumwav_render_each(const char* const* scripts, const size_t* sizes, size_t count, unsigned threads,
                        drumwav_each_fn done, void* user, drumwav_error* err) {
  if ((scripts == nullptr || sizes == nullptr || done == nullptr) && count > 0) {
    return fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "scripts, sizes or done: NULL");
  }
  return drumwav_api::render_each(scripts, sizes, count, threads, done, user, err);
}

int drumwav_run_each_on(drumwav_render* const* renders, size_t threads, size_t count, drumwav_work_fn work,
                        void* user, drumwav_error* err) {
  if (count > 0 && (work == nullptr || renders == nullptr || threads == 0 ||
                    std::find(renders, renders + threads, nullptr) != renders + threads)) {
    return fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "work or renders: NULL, or no render object");
  }
  return drumwav_api::run_each_on(renders, threads, count, work, user, err);
}

unsigned drumwav_default_threads(void) { return drumwav_api::default_threads(); }

int drumwav_run_each(size_t count, unsigned threads, drumwav_work_fn work, void* user, drumwav_error* err) {
  if (work == nullptr && count > 0) {
    return fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "work: NULL");
  }
  return drumwav_api::run_each(count, threads, work, user, err);
}

}  // extern "C"
