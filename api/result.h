// The C boundary's shared pieces: the result that drumwav_check,
// drumwav_import and drumwav_export_* return, the one guard that turns an
// exception into a status, and the filling of the caller's drumwav_error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "drumwav/drumwav.h"

// Filled once by the call that makes it, never changed after: the pointers
// the accessors hand out stay valid until it is freed.
struct drumwav_result {
  struct finding {
    std::int64_t line = 0;
    int level = DRUMWAV_WARNING;
    std::string code;  // terminated copies of the core's texts
    std::string message;
  };
  int status = DRUMWAV_OK;
  std::string bytes;  // the report, the script or the exported file
  std::string diagnostics;
  std::vector<finding> findings;
  // drumwav_check's alone
  std::string summary;
  std::string grid;
  std::vector<drumwav_run> wrapped;
};

namespace drumwav_api {

// Fills err (when given) and returns status.
int fail(drumwav_error* err, int status, std::int64_t line, std::string_view message);
inline int succeed(drumwav_error* err) { return fail(err, DRUMWAV_OK, 0, {}); }

// The status of the exception being handled, with err filled:
// std::bad_alloc is DRUMWAV_NO_MEMORY, anything else DRUMWAV_INTERNAL_ERROR.
// Call only inside a catch block.
int caught(drumwav_error* err) noexcept;

// Runs call and returns what it returns: a status, or an object the caller
// takes. An exception that leaves it is turned into caught's status (for a
// call returning a pointer, into nullptr), so nothing crosses the boundary.
template <class F>
auto guarded(drumwav_error* err, F&& call) noexcept -> decltype(call()) {
  try {
    return call();
  } catch (...) {
    const int status = caught(err);
    if constexpr (std::is_pointer_v<decltype(call())>) {
      return nullptr;
    } else {
      return status;
    }
  }
}

// Hands r to the caller with err set from it: its status, line, and the
// first line of its diagnostics (else the status's text) when it failed.
drumwav_result* hand_over(std::unique_ptr<drumwav_result> r, std::int64_t line, drumwav_error* err);

// Size bytes at data as a view; none for size 0 or NULL data.
inline std::string_view bytes_of(const char* data, std::size_t size) {
  return size == 0 || data == nullptr ? std::string_view() : std::string_view(data, size);
}

}  // namespace drumwav_api
