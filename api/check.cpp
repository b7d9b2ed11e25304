// The C calls that read a script as drumwav-check does: the hits it makes
// heard, and its options, findings, report, summary, grid and wrapped
// samples.
#include "check/check.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/result.h"
#include "check/heard.h"
#include "drumwav/drumwav.h"
#include "script/hits.h"
#include "script/lines.h"

namespace drumwav_api {
namespace {

// drumwav-check's exit status as a drumwav_status.
int status_of(const check::check_report& report) {
  // The default takes every exit status but 0, 1 and 2, so a status added to check_status comes
  // out as DRUMWAV_UNREADABLE until it gets a case here.
  switch (check::check_status(report)) {
    case 0:
      return DRUMWAV_OK;
    case 1:
      return DRUMWAV_WARNINGS;
    case 2:
      return DRUMWAV_DATA_MISSING;
    default:
      return DRUMWAV_UNREADABLE;
  }
}

// The runs of samples whose exact mix lies outside the 16-bit range.
std::vector<drumwav_run> wrapped_runs(const std::vector<std::int64_t>& mix) {
  // Both limits are still in range: a mix of 32767 or -32768 starts no run, 32768 does.
  constexpr std::int64_t lowest = -32768;
  constexpr std::int64_t highest = 32767;
  std::vector<drumwav_run> runs;
  for (std::size_t i = 0; i < mix.size(); ++i) {
    if (mix[i] >= lowest && mix[i] <= highest) {
      continue;
    }
    const auto at = static_cast<std::int64_t>(i);
    // Runs are half-open, so a sample joins the last run when that run's end is its own index. A
    // mix of 0, 40000, 40000, 0, -40000 gives {1, 3} and {4, 5}.
    if (!runs.empty() && runs.back().end == at) {
      runs.back().end = at + 1;
    } else {
      runs.push_back({at, at + 1});
    }
  }
  return runs;
}

}  // namespace
}  // namespace drumwav_api

// Starts with grid_spec's own defaults, the same that drumwav_check uses when it is given no
// options.
struct drumwav_check_options {
  check::grid_spec grid;
};

extern "C" {

using drumwav_api::bytes_of;
using drumwav_api::fail;
using drumwav_api::succeed;

int drumwav_hits(const char* script, size_t size, drumwav_hit* out, size_t capacity, size_t* count,
                 size_t* sample_count, drumwav_left_out* left_out, drumwav_error* err) {
  // NULL is refused only with a nonzero size: an empty script may be NULL, and so may out when the
  // caller asks for the counts alone.
  if ((script == nullptr && size > 0) || (out == nullptr && capacity > 0)) {
    return fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "script or out: NULL");
  }
  return drumwav_api::guarded(err, [&] {
    const std::string_view text = bytes_of(script, size);
    const check::heard h =
        check::heard_hits(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // A script that stops reports no hits, no samples and nothing left out, even if hits were read
    // before the stopping line.
    const bool stopped = h.result == script::outcome::data_missing;
    const std::size_t n = stopped ? 0 : h.hits.size();
    if (count != nullptr) {
      *count = n;
    }
    if (sample_count != nullptr) {
      *sample_count = stopped ? 0 : static_cast<std::size_t>(h.steps);
    }
    if (left_out != nullptr) {
      *left_out = stopped ? drumwav_left_out{} : drumwav_left_out{h.cleared, h.beyond, h.empty, h.silent};
    }
    if (stopped) {
      return fail(err, DRUMWAV_DATA_MISSING, h.stop_line, drumwav_status_text(DRUMWAV_DATA_MISSING));
    }
    if (h.result != script::outcome::done) {
      return fail(err, DRUMWAV_INTERNAL_ERROR, 0, drumwav_status_text(DRUMWAV_INTERNAL_ERROR));
    }
    // The counts are set by now, so a caller can ask with capacity 0, make room for count hits and
    // call again. The test comes before the loop, so a short out gets no hits at all rather than
    // the first few.
    if (capacity < n) {
      return fail(err, DRUMWAV_BUFFER_TOO_SMALL, 0, "out holds fewer hits than the script makes heard");
    }
    for (std::size_t k = 0; k < n; ++k) {
      const script::hit& x = h.hits[k];
      out[k] = drumwav_hit{static_cast<std::int32_t>(x.voice), x.start, x.length, x.ampl, x.line};
    }
    return succeed(err);
  });
}

drumwav_check_options* drumwav_check_options_create(void) {
  // There is no err parameter to report through, so the guard gets nullptr and the caller has only
  // the returned pointer to go by.
  return drumwav_api::guarded(nullptr, [] { return new drumwav_check_options; });
}

void drumwav_check_options_free(drumwav_check_options* o) { delete o; }

int drumwav_check_options_set(drumwav_check_options* o, const char* name, const char* value,
                              drumwav_error* err) {
  if (o == nullptr || name == nullptr || value == nullptr) {
    return fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "options, name or value: NULL");
  }
  return drumwav_api::guarded(err, [&] {
    // set_grid_option answers with a message, empty when it took the option; the message goes to
    // the caller as it is.
    const std::string bad = check::set_grid_option(o->grid, name, value);
    return bad.empty() ? succeed(err) : fail(err, DRUMWAV_INVALID_ARGUMENT, 0, bad);
  });
}

drumwav_result* drumwav_check(const char* script, size_t size, const drumwav_check_options* options,
                              const char* file_name, drumwav_error* err) {
  if (script == nullptr && size > 0) {
    fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "script: NULL");
    return nullptr;
  }
  return drumwav_api::guarded(err, [&] {
    auto r = std::make_unique<drumwav_result>();
    // The exact mix is kept for the wrapped runs alone, and let go below.
    check::check_report report = check::check_bytes(bytes_of(script, size), true);
    r->status = drumwav_api::status_of(report);
    r->bytes = check::format_report(report, file_name == nullptr ? "<script>" : file_name, false);
    r->summary = check::format_summary(report);
    // The grid is made only for a script read to its end; for a stopped one the result's grid
    // stays as it was constructed.
    if (!report.stopped) {
      r->grid = check::format_grid(report, options == nullptr ? check::grid_spec{} : options->grid);
    }
    // This has to read the mix before the next line empties it.
    r->wrapped = drumwav_api::wrapped_runs(report.mix);
    report.mix = {};
    std::int64_t stop_line = 0;
    r->findings.reserve(report.findings.size());
    for (const check::finding& f : report.findings) {
      const bool error = f.level == check::finding::severity::error;
      if (error && stop_line == 0) {
        stop_line = f.line;
      }
      r->findings.push_back(
          {f.line, error ? DRUMWAV_ERROR : DRUMWAV_WARNING, std::string(f.code), f.message});
    }
    return drumwav_api::hand_over(std::move(r), stop_line, err);
  });
}

}  // extern "C"
