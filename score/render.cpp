#include "score/render.h"

#include <memory>
#include <span>

#include "app/check.h"
#include "app/script.h"

namespace score {

mix_check render_exact(std::string_view script) {
  // The reader holds its line buffer and a read block: too large for the stack.
  auto in = std::make_unique<app::line_reader>(
      std::span(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()));
  const app::check_report r = app::check_script(*in);
  return {r.wrapped, r.peak};
}

}  // namespace score
