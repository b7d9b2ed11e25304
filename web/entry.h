// The calls the page makes into the core library, in plain C++ so that they
// can be built natively too. Each call renders from the start state.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "check/check.h"
#include "synth/fastblock.h"

namespace web {

// What drumwav does with a script: its exit status as the shell sees it (0 or
// 255), what it prints on standard output, and the WAV file it writes (empty
// when it writes none).
struct render_result {
  int status = 0;
  std::string message;
  std::vector<std::uint8_t> wav;
};

// isa: the copy of the block code (the page's build has only the baseline
// one; a native bench may ask for it to compare).
render_result render(std::span<const std::uint8_t> script,
                     synth::fast::isa_choice isa = synth::fast::isa_choice::processor);

// What drumwav-check reports on a script (with its grid), its exit status,
// and the runs of output samples whose exact mix leaves the 16-bit range, as
// [first, end) pairs of sample indices.
struct check_result {
  int status = 0;
  std::string report;
  std::vector<std::int32_t> wrapped_runs;
};

// The report names the script file_name, as drumwav-check names its
// argument; its grid is drawn with grid (drumwav-check's --bpm and
// --steps-per-beat).
check_result check(std::span<const std::uint8_t> script, const char* file_name,
                   const check::grid_spec& grid = {});

}  // namespace web
