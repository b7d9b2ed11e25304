// The results' accessors, the statuses' texts, the version, and the guard
// every call of the boundary goes through.
#include "api/result.h"

#include <algorithm>
#include <new>

#ifndef DRUMWAV_PROJECT_VERSION
#error "the build passes the project's version"
#endif

// Turns outcomes into what a C caller can hold: a filled drumwav_error, a status text, or pointers
// into a drumwav_result. Success and failure both go through fail; caught and hand_over end in it,
// the latter using drumwav_status_text when the diagnostics offer no first line. The accessors
// accept a NULL result, and the text pointers they return last until drumwav_result_free.
static_assert(std::string_view(DRUMWAV_PROJECT_VERSION) == DRUMWAV_VERSION_STRING,
              "include/drumwav/drumwav.h and the project's version disagree");

namespace drumwav_api {

int fail(drumwav_error* err, int status, std::int64_t line, std::string_view message) {
  if (err != nullptr) {
    err->status = status;
    err->line = line;
    // One byte is kept for the terminator, so a message as long as the array loses its last byte.
    // The empty view from succeed gives n = 0, which clears an earlier message.
    const std::size_t n = std::min(message.size(), sizeof(err->message) - 1);
    std::copy_n(message.data(), n, err->message);
    err->message[n] = '\0';
  }
  return status;
}

int caught(drumwav_error* err) noexcept {
  try {
    // Rethrows the exception guarded is handling, to sort it by type; with none in flight this
    // would end in std::terminate.
    throw;
  } catch (const std::bad_alloc&) {
    // The text is a literal copied into the caller's struct, so reporting a lack of memory
    // allocates nothing.
    return fail(err, DRUMWAV_NO_MEMORY, 0, drumwav_status_text(DRUMWAV_NO_MEMORY));
  } catch (...) {
    return fail(err, DRUMWAV_INTERNAL_ERROR, 0, drumwav_status_text(DRUMWAV_INTERNAL_ERROR));
  }
}

drumwav_result* hand_over(std::unique_ptr<drumwav_result> r, std::int64_t line, drumwav_error* err) {
  if (r->status == DRUMWAV_OK) {
    succeed(err);
  } else {
    const std::string& d = r->diagnostics;
    // Without a newline, find gives npos and the whole text is kept. "a\nb" yields "a"; an empty
    // first line falls back to the status's text.
    const std::string_view first = std::string_view(d).substr(0, d.find('\n'));
    fail(err, r->status, line, first.empty() ? std::string_view(drumwav_status_text(r->status)) : first);
  }
  // Ownership leaves only here, after err has its own copy of the text.
  return r.release();
}

namespace {

// A result's text for the caller: its bytes (zero-terminated) and, when size
// is given, their count; nullptr and 0 for a missing result.
const char* text_of(const std::string* s, size_t* size) {
  if (size != nullptr) {
    *size = s == nullptr ? 0 : s->size();
  }
  // An empty text still gives a pointer to "", so NULL means no result. Exported bytes may contain
  // zeros, and then only size tells the length.
  return s == nullptr ? nullptr : s->c_str();
}

}  // namespace

}  // namespace drumwav_api

extern "C" {

int drumwav_version(void) { return DRUMWAV_VERSION_NUMBER; }

const char* drumwav_version_string(void) { return DRUMWAV_VERSION_STRING; }

const char* drumwav_status_text(int status) {
  switch (status) {
    case DRUMWAV_OK:
      return "ok";
    case DRUMWAV_DATA_MISSING:
      return "error : data missing";
    case DRUMWAV_BUFFER_TOO_SMALL:
      return "buffer too small";
    case DRUMWAV_INVALID_ARGUMENT:
      return "invalid argument";
    case DRUMWAV_NO_MEMORY:
      return "out of memory";
    case DRUMWAV_IMPORT_FAILED:
      return "the input cannot be converted";
    case DRUMWAV_INTERNAL_ERROR:
      return "internal error";
    case DRUMWAV_EXPORT_FAILED:
      return "the hits cannot be exported";
    case DRUMWAV_WARNINGS:
      return "warnings";
    case DRUMWAV_UNREADABLE:
      return "cannot read the input";
    case DRUMWAV_UNWRITABLE:
      return "cannot write the output";
    default:
      return "unknown status";
  }
}

void drumwav_result_free(drumwav_result* r) { delete r; }

int drumwav_result_status(const drumwav_result* r) {
  return r == nullptr ? DRUMWAV_INVALID_ARGUMENT : r->status;
}

const void* drumwav_result_bytes(const drumwav_result* r, size_t* size) {
  return drumwav_api::text_of(r == nullptr ? nullptr : &r->bytes, size);
}

const char* drumwav_result_diagnostics(const drumwav_result* r, size_t* size) {
  return drumwav_api::text_of(r == nullptr ? nullptr : &r->diagnostics, size);
}

size_t drumwav_result_finding_count(const drumwav_result* r) { return r == nullptr ? 0 : r->findings.size(); }

int drumwav_result_finding(const drumwav_result* r, size_t i, drumwav_finding* out) {
  if (out == nullptr) {
    return DRUMWAV_INVALID_ARGUMENT;
  }
  // A bad index also resets out, so a caller that ignores the status does not see the previous
  // finding again.
  if (r == nullptr || i >= r->findings.size()) {
    *out = drumwav_finding{0, DRUMWAV_WARNING, nullptr, nullptr};
    return DRUMWAV_INVALID_ARGUMENT;
  }
  // A reference, not a copy: the pointers stored in out must point into the result, which outlives
  // this call.
  const drumwav_result::finding& f = r->findings[i];
  *out = drumwav_finding{f.line, f.level, f.code.c_str(), f.message.c_str()};
  return DRUMWAV_OK;
}

const char* drumwav_result_summary(const drumwav_result* r, size_t* size) {
  return drumwav_api::text_of(r == nullptr ? nullptr : &r->summary, size);
}

const char* drumwav_result_grid(const drumwav_result* r, size_t* size) {
  return drumwav_api::text_of(r == nullptr ? nullptr : &r->grid, size);
}

size_t drumwav_result_wrapped_count(const drumwav_result* r) { return r == nullptr ? 0 : r->wrapped.size(); }

int drumwav_result_wrapped(const drumwav_result* r, size_t i, drumwav_run* out) {
  if (out == nullptr) {
    return DRUMWAV_INVALID_ARGUMENT;
  }
  // With 2 runs, i = 2 is refused and out becomes {0, 0}.
  if (r == nullptr || i >= r->wrapped.size()) {
    *out = drumwav_run{0, 0};
    return DRUMWAV_INVALID_ARGUMENT;
  }
  *out = r->wrapped[i];
  return DRUMWAV_OK;
}

}  // extern "C"
