// The report drumwav-check prints: its findings, the grid and the summary.
#include <cstring>
#include <memory>

#include "check/check.h"
#include "check/wording.h"
#include "script/commands.h"

namespace check {

using namespace wording;

int check_status(const check_report& r) {
  if (r.read_error) {
    return status_unreadable;
  }
  if (r.stopped) {
    return 2;
  }
  return r.findings.empty() ? 0 : 1;
}

std::string format_report(const check_report& r, std::string_view file, bool grid, const grid_spec& g) {
  const std::string f(file);
  std::string out;
  if (r.read_error) {
    return f + ": error: cannot read: " + std::strerror(r.read_errno) + "\n";
  }
  std::size_t size = 0;
  for (const finding& x : r.findings) {
    size += f.size() + x.message.size() + 32;  // ":LINE: warning: " and the newline
  }
  out.reserve(size + 1024);
  for (const finding& x : r.findings) {
    out += f;
    if (x.line > 0) {
      out += ':';
      out += std::to_string(x.line);
    }
    out += x.level == finding::severity::error ? ": error: " : ": warning: ";
    out += x.message;
    out += '\n';
  }
  const std::string tally =
      plural(r.errors(), "error", "errors") + ", " + plural(r.warnings(), "warning", "warnings");
  if (r.stopped) {
    return out + f + ": summary: drumwav stops at line " + std::to_string(r.lines) + " and writes no file; " +
           tally + "\n";
  }
  if (grid) {
    out += format_grid(r, g);
  }
  std::string heard;
  for (const synth::voice kind : kinds_listed) {
    const std::size_t k = index_of(kind);
    heard += (heard.empty() ? "" : ", ") + std::string(voice_list[k].name) + " " +
             std::to_string(r.heard_per_kind[k]);
  }
  out += f + ": summary: " + ms(r.steps) + " ms; heard " + heard + "; " +
         plural(r.wrapped, "sample", "samples") + " wrapped; " + peak_level(r.peak) + "; " + tally + "\n";
  return out;
}

std::string check_text(std::string_view file, std::string_view script, bool grid, const grid_spec& g) {
  return format_report(check_bytes(script), file, grid, g);
}

}  // namespace check
