#include "api/render.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "synth/voices.h"
#include "wav/writer.h"

namespace drumwav_api {

static_assert(std::is_trivially_destructible_v<script::line_reader>,
              "the reader's room is reused without a destructor call");
static_assert(std::is_trivially_default_constructible_v<drumwav_render>);

int fail(drumwav_error* err, int status, std::int64_t line, std::string_view message) {
  if (err != nullptr) {
    err->status = status;
    err->line = line;
    const std::size_t n = std::min(message.size(), sizeof(err->message) - 1);
    std::copy_n(message.data(), n, err->message);
    err->message[n] = '\0';
  }
  return status;
}

drumwav_render* create_render() {
  // calloc: large zeroed memory comes as fresh pages, untouched until used
  // (synth::make_render_state does the same for the state alone).
  void* p = std::calloc(1, sizeof(drumwav_render));
  return static_cast<drumwav_render*>(p);
}

void free_render(drumwav_render* r) { std::free(r); }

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
