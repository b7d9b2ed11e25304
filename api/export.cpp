// The C calls of drumwav-export: its options, set by name through the
// program's own rows (score/export_options.h), and the MIDI file and the
// labels.
#include "score/export.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "api/result.h"
#include "check/heard.h"
#include "drumwav/drumwav.h"
#include "score/export_options.h"
#include "script/hits.h"
#include "script/lines.h"

struct drumwav_export_options {
  score::export_request q;
};

namespace drumwav_api {
namespace {

// drumwav-export's output for the script, as the program makes it for
// --midi or --labels with the options given.
drumwav_result* export_script(const char* script, size_t size, score::export_options::format to,
                              const drumwav_export_options* options, const char* file_name,
                              drumwav_error* err) {
  if (script == nullptr && size > 0) {
    fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "script: NULL");
    return nullptr;
  }
  return guarded(err, [&]() -> drumwav_result* {
    score::export_request q = options == nullptr ? score::export_request{} : options->q;
    q.o.to = to;
    if (const std::string bad = score::export_conflict(q, ""); !bad.empty()) {
      fail(err, DRUMWAV_INVALID_ARGUMENT, 0, bad);
      return nullptr;
    }
    const std::string_view text = bytes_of(script, size);
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    score::export_result x = score::export_bytes(bytes, q.o, file_name == nullptr ? "<script>" : file_name);
    auto r = std::make_unique<drumwav_result>();
    r->bytes = std::move(x.output);
    r->diagnostics = std::move(x.diagnostics);
    std::int64_t line = 0;
    if (x.status == score::status_ok) {
      r->status = DRUMWAV_OK;
    } else {
      // The result does not carry the stopping line; reading the script once
      // more finds it, on this failing path only.
      const check::heard h = check::heard_hits(bytes);
      r->status = h.result == script::outcome::data_missing ? DRUMWAV_DATA_MISSING : DRUMWAV_EXPORT_FAILED;
      line = r->status == DRUMWAV_DATA_MISSING ? h.stop_line : 0;
    }
    if (r->status == DRUMWAV_DATA_MISSING) {
      // As drumwav_render_script says it.
      fail(err, DRUMWAV_DATA_MISSING, line, drumwav_status_text(DRUMWAV_DATA_MISSING));
      return r.release();
    }
    return hand_over(std::move(r), line, err);
  });
}

}  // namespace
}  // namespace drumwav_api

extern "C" {

using drumwav_api::fail;
using drumwav_api::succeed;

drumwav_export_options* drumwav_export_options_create(void) {
  return drumwav_api::guarded(nullptr, [] { return new drumwav_export_options; });
}

void drumwav_export_options_free(drumwav_export_options* o) { delete o; }

int drumwav_export_options_set(drumwav_export_options* o, const char* name, const char* value,
                               drumwav_error* err) {
  if (o == nullptr || name == nullptr || value == nullptr) {
    return fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "options, name or value: NULL");
  }
  return drumwav_api::guarded(err, [&] {
    // --midi and --labels name the program's output: here the call chooses.
    const std::string bad = score::set_export_option(o->q, name, value, false);
    return bad.empty() ? succeed(err) : fail(err, DRUMWAV_INVALID_ARGUMENT, 0, bad);
  });
}

drumwav_result* drumwav_export_midi(const char* script, size_t size, const drumwav_export_options* options,
                                    const char* file_name, drumwav_error* err) {
  return drumwav_api::export_script(script, size, score::export_options::format::midi, options, file_name,
                                    err);
}

drumwav_result* drumwav_export_labels(const char* script, size_t size, const drumwav_export_options* options,
                                      const char* file_name, drumwav_error* err) {
  return drumwav_api::export_script(script, size, score::export_options::format::labels, options, file_name,
                                    err);
}

}  // extern "C"
