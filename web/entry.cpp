#include "web/entry.h"

#include <optional>

#include "check/check.h"
#include "script/commands.h"
#include "script/lines.h"
#include "synth/state.h"
#include "wav/writer.h"

namespace web {

namespace {

// drumwav's exit statuses as an 8-bit process status: -1 is seen as 255.
constexpr int status_data_missing = 255;

// The page's state for the whole run, as drumwav holds its own: the render
// (brought back to its start state for each script) and the reader, which
// holds a line buffer and a read block (about 80 KB), made anew for each
// script.
synth::render_state& page_render() {
  static const synth::state_ptr state = synth::make_render_state();
  synth::reset(*state);
  return *state;
}

script::line_reader& reader_for(std::span<const std::uint8_t> script) {
  static std::optional<script::line_reader> reader;
  reader.emplace(script);
  return *reader;
}

}  // namespace

render_result render(std::span<const std::uint8_t> script, synth::fast::isa_choice isa) {
  synth::render_state& state = page_render();
  state.isa = isa;
  render_result r;
  // A reader over bytes in memory cannot fail, so the run either stops at a
  // line without a space or reads to the end, as drumwav does.
  if (script::read_com(state, reader_for(script)) == script::outcome::data_missing) {
    r.status = status_data_missing;
    r.message = "error : data missing\n";
  } else {
    r.message = "end\n\n";
    r.wav = wav::wav_bytes(state);
  }
  return r;
}

check_result check(std::span<const std::uint8_t> script, const char* file_name,
                   const check::grid_spec& grid) {
  const check::check_report report = check::check_script(reader_for(script));
  check_result r;
  r.status = check::check_status(report);
  r.report = check::format_report(report, file_name, true, grid);
  constexpr std::int64_t lowest = -32768;
  constexpr std::int64_t highest = 32767;
  const auto n = static_cast<std::int32_t>(report.mix.size());
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int64_t x = report.mix[static_cast<std::size_t>(i)];
    const bool out = x < lowest || x > highest;
    const bool open = !r.wrapped_runs.empty() && r.wrapped_runs.back() == i;
    if (out && open) {
      r.wrapped_runs.back() = i + 1;
    } else if (out) {
      r.wrapped_runs.push_back(i);
      r.wrapped_runs.push_back(i + 1);
    }
  }
  return r;
}

}  // namespace web
