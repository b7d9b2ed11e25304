#include "score/render.h"

#include "app/check.h"

namespace score {

mix_check render_exact(std::string_view script) {
  const app::check_report r = app::check_bytes(script);
  return {r.wrapped, r.peak};
}

}  // namespace score
