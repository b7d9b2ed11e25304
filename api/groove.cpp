// The C calls of drumwav-groove: its options, set by name through the
// program's own rows (groove/groove_options.h), the script, and the styles.
#include "groove/groove.h"

#include <cstddef>
#include <memory>
#include <string>

#include "api/result.h"
#include "drumwav/drumwav.h"
#include "groove/groove_options.h"
#include "groove/styles.h"

struct drumwav_groove_options {
  groove::options o;
};

extern "C" {

using drumwav_api::fail;
using drumwav_api::succeed;

drumwav_groove_options* drumwav_groove_options_create(void) {
  return drumwav_api::guarded(nullptr, [] { return new drumwav_groove_options; });
}

void drumwav_groove_options_free(drumwav_groove_options* o) { delete o; }

int drumwav_groove_options_set(drumwav_groove_options* o, const char* name, const char* value,
                               drumwav_error* err) {
  if (o == nullptr || name == nullptr || value == nullptr) {
    return fail(err, DRUMWAV_INVALID_ARGUMENT, 0, "options, name or value: NULL");
  }
  return drumwav_api::guarded(err, [&] {
    // Set on a copy, so that a refused value leaves the options as they were.
    groove::options next = o->o;
    const std::string bad = groove::set_option(next, name, value);
    if (!bad.empty()) {
      return fail(err, DRUMWAV_INVALID_ARGUMENT, 0, bad);
    }
    o->o = next;
    return succeed(err);
  });
}

drumwav_result* drumwav_groove(const drumwav_groove_options* options, drumwav_error* err) {
  return drumwav_api::guarded(err, [&]() -> drumwav_result* {
    const groove::options o = options == nullptr ? groove::options{} : options->o;
    if (const std::string bad = groove::too_long(o, ""); !bad.empty()) {
      fail(err, DRUMWAV_INVALID_ARGUMENT, 0, bad);
      return nullptr;
    }
    auto r = std::make_unique<drumwav_result>();
    r->bytes = groove::generate(o);
    return drumwav_api::hand_over(std::move(r), 0, err);
  });
}

size_t drumwav_groove_style_count(void) { return groove::styles.size(); }

const char* drumwav_groove_style_name(size_t i) {
  // The table's texts are string literals: terminated.
  return i < groove::styles.size() ? groove::styles[i].name.data() : nullptr;
}

const char* drumwav_groove_style_description(size_t i) {
  return i < groove::styles.size() ? groove::styles[i].description.data() : nullptr;
}

}  // extern "C"
