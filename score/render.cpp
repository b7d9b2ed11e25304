/*
 * Runs the checker over the script and keeps its two mix figures.
 */
#include "score/render.h"

#include "check/check.h"

namespace score {

mix_check render_exact(std::string_view script) {
  const check::check_report r = check::check_bytes(script, false);
  return {r.wrapped, r.peak};
}

}  // namespace score
