// The calls the page makes into the core library, in plain C++ so that they
// can be built natively too. Each call starts from the renderer's start state
// and leaves it there.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace web {

// What drumwav does with a script: its exit status as the shell sees it (0 or
// 255), what it prints on standard output, and the WAV file it writes (empty
// when it writes none).
struct render_result {
  int status = 0;
  std::string message;
  std::vector<std::uint8_t> wav;
};

render_result render(std::span<const std::uint8_t> script);

// What drumwav-check reports on a script (with its grid), its exit status,
// and the runs of output samples whose exact mix leaves the 16-bit range, as
// [first, end) pairs of sample indices.
struct check_result {
  int status = 0;
  std::string report;
  std::vector<std::int32_t> wrapped_runs;
};

// The report names the script file_name, as drumwav-check names its argument.
check_result check(std::span<const std::uint8_t> script, const char* file_name);

}  // namespace web
