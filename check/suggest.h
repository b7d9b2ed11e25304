// What an unknown command name may have meant.
#pragma once

#include <string>
#include <string_view>

namespace check {

// "; did you mean "s_bd"?" and the like, or "" when nothing is close: the
// words drummers use for a voice ("kick", "snare", "hat", "open" ...), then
// the command names that differ from the name only in letter case or by at
// most two edits.
std::string suggestion(std::string_view name);

}  // namespace check
