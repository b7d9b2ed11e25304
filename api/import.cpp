// The C calls of drumwav-import: its options, set by name through the
// program's own rows (score/import_options.h), and the conversion.
#include "score/import.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "api/result.h"
#include "drumwav/drumwav.h"
#include "score/import_options.h"

// Lets C callers run the score conversion. An options object wraps one score::options, changed by
// name, and the import reads it, or the defaults when given NULL. The conversion's status, script
// and diagnostics go into a drumwav_result, which hand_over passes to the caller while filling
// err. Creating, setting and importing run inside guarded, so an exception comes back as a status
// or NULL.
struct drumwav_import_options {
  score::options o;
};

extern "C" {

using drumwav_api::fail;
using drumwav_api::succeed;

drumwav_import_options* drumwav_import_options_create(void) {
  return drumwav_api::guarded(nullptr, [] { return new drumwav_import_options; });
}

void drumwav_import_options_free(drumwav_import_options* o) { delete o; }

int drumwav_import_options_set(drumwav_import_options* o, const char* name, const char* value,
                               drumwav_error* err) {
  if (o == nullptr || name == nullptr || value == nullptr) {
    return fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "options, name or value: NULL");
  }
  return drumwav_api::guarded(err, [&] {
    // A row sets its fields only from a good value: a bad one leaves them.
    const std::string bad = score::set_import_option(o->o, name, value);
    return bad.empty() ? succeed(err) : fail(err, DRUMWAV_INVALID_ARGUMENT, 0, bad);
  });
}

drumwav_result* drumwav_import(const void* bytes, size_t size, const drumwav_import_options* options,
                               const char* file_name, drumwav_error* err) {
  // NULL with size 0 passes as an empty input; only a NULL that claims bytes is refused.
  if (bytes == nullptr && size > 0) {
    fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "bytes: NULL");
    return nullptr;
  }
  return drumwav_api::guarded(err, [&] {
    // Declared outside the conditional so that o can refer to either object without copying the
    // caller's options.
    const score::options defaults;
    const score::options& o = options == nullptr ? defaults : options->o;
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    score::import_result m = score::import_bytes(std::span(data, data == nullptr ? 0 : size), o,
                                                 file_name == nullptr ? "<input>" : file_name);
    auto r = std::make_unique<drumwav_result>();
    // A status that is neither ok nor invalid becomes DRUMWAV_UNREADABLE. A failed conversion
    // still returns a result, which keeps its diagnostics readable.
    r->status = m.status == score::status_ok        ? DRUMWAV_OK
                : m.status == score::status_invalid ? DRUMWAV_IMPORT_FAILED
                                                    : DRUMWAV_UNREADABLE;
    r->bytes = std::move(m.script);
    r->diagnostics = std::move(m.diagnostics);
    return drumwav_api::hand_over(std::move(r), 0, err);
  });
}

}  // extern "C"
