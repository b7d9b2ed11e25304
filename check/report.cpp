// The report drumwav-check prints: its findings, the grid and the summary.
#include <cstring>
#include <memory>

#include "check/check.h"
#include "check/wording.h"
#include "script/commands.h"

namespace check {

using namespace wording;

// The order ranks the outcomes: a read error outranks a stop, and a stop outranks findings, so 1
// means that the script was read through and something was found.
int check_status(const check_report& r) {
  if (r.read_error) {
    return status_unreadable;
  }
  if (r.stopped) {
    return 2;
  }
  return r.findings.empty() ? 0 : 1;
}

namespace {

// Hands the report to out in pieces of about this many bytes.
constexpr std::size_t piece_size = 1 << 16;

// Collects small appends and hands them on in pieces.
class piecewise {
 public:
  // The spare 1024 bytes let an append of up to that size cross the threshold without a
  // reallocation. The sink is held by reference and must outlive this object.
  explicit piecewise(const report_sink& out) : out_(out) { text_.reserve(piece_size + 1024); }

  piecewise& operator<<(std::string_view s) {
    text_ += s;
    // Tested after the append, so no append is split and a piece can be longer than piece_size.
    if (text_.size() >= piece_size) {
      flush();
    }
    return *this;
  }
  // Once the sink returns false it is not called again; later text is dropped and each flush
  // returns false. No destructor does this, so a writer must end with flush or lose the last
  // piece.
  bool flush() {
    if (ok_ && !text_.empty()) {
      ok_ = out_(text_);
    }
    text_.clear();
    return ok_;
  }

 private:
  const report_sink& out_;
  std::string text_;
  bool ok_ = true;
};

std::string summary_line(const check_report& r, const std::string& f) {
  return f + ": summary: " + format_summary(r) + "\n";
}

}  // namespace

std::string format_summary(const check_report& r) {
  const std::string tally =
      plural(r.errors(), "error", "errors") + ", " + plural(r.warnings(), "warning", "warnings");
  if (r.stopped) {
    return "drumwav stops at line " + std::to_string(r.lines) + " and writes no file; " + tally;
  }
  std::string heard;
  for (const synth::voice v : synth::all_voices) {
    heard += (heard.empty() ? "" : ", ") + std::string(script::name_of(v)) + " " +
             std::to_string(r.heard_per_voice[v]);
  }
  return ms(r.steps) + " ms; heard " + heard + "; " + plural(r.wrapped, "sample", "samples") + " wrapped; " +
         peak_level(r.peak) + "; " + tally;
}

bool write_report(const check_report& r, std::string_view file, bool grid, const grid_spec& g,
                  const report_sink& out) {
  const std::string f(file);
  piecewise p(out);
  // The error line is then the whole report, without findings, grid or summary.
  if (r.read_error) {
    p << f << ": error: cannot read: " << std::strerror(r.read_errno) << "\n";
    return p.flush();
  }
  for (const finding& x : r.findings) {
    p << f;
    // A finding whose line is 0 is printed against the file alone.
    if (x.line > 0) {
      p << ":" << std::to_string(x.line);
    }
    p << (x.level == finding::severity::error ? ": error: " : ": warning: ") << x.message << "\n";
  }
  if (grid && !r.stopped) {
    p << format_grid(r, g);
  }
  p << summary_line(r, f);
  return p.flush();
}

std::string format_report(const check_report& r, std::string_view file, bool grid, const grid_spec& g) {
  std::string out;
  // This sink accepts every piece, so the result of write_report has nothing to tell.
  write_report(r, file, grid, g, [&](std::string_view piece) {
    out += piece;
    return true;
  });
  return out;
}

std::string check_text(std::string_view file, std::string_view script, bool grid, const grid_spec& g) {
  return format_report(check_bytes(script), file, grid, g);
}

}  // namespace check
