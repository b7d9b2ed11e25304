// What every conversion must satisfy, for the tab and MIDI fuzz targets:
// status 0 with a script whose first line is len and whose every line is a
// voice or len command of three numbers drumwav reads, or status 2 with no
// script and at least one error message.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "score/import.h"
#include "script/commands.h"

namespace fuzz_import {

inline void check(const score::import_result& r) {
  if (r.status == score::status_invalid) {
    if (!r.script.empty() || r.diagnostics.find(": error: ") == std::string::npos) {
      std::abort();
    }
    return;
  }
  if (r.status != score::status_ok || !r.script.starts_with("len ")) {
    std::abort();
  }
  std::string_view s = r.script;
  while (!s.empty()) {
    const std::size_t nl = s.find('\n');
    if (nl == std::string_view::npos) {
      std::abort();  // every line ends with a newline
    }
    const std::string_view line = s.substr(0, nl + 1);
    const script::line_class p = script::classify_line(line);
    if (p.what != script::line_class::kind::command ||
        (p.name != script::len_name && script::find_command(p.name) == nullptr)) {
      std::abort();
    }
    s.remove_prefix(nl + 1);
  }
}

}  // namespace fuzz_import
