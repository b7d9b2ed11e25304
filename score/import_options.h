// drumwav-import's options with a value, as one table of rows (name, value
// grammar, range, help and error text) that every front end sets them
// through: the command line reads "--bpm 120" with it, the C API and the
// Python module set "bpm" to "120" by name. A bad value gives the same range
// text through every door; only the option's spelling differs
// ("--bpm: bad value '0' (1 to 10000)", "bpm: bad value '0' (1 to 10000)").
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "score/import.h"
#include "score/option_table.h"

namespace score {

// The rows, in the order drumwav-import's help lists them; each name is the
// command line's ("--bpm").
extern const std::array<option_row<options>, 10> import_option_rows;

// Sets the option named name ("bpm" or "--bpm") of o from value, read as the
// command line reads it. Returns the message of a bad value or of an unknown
// option, empty when set; the message spells the option as spelled (empty:
// as name).
std::string set_import_option(options& o, std::string_view name, std::string_view value,
                              std::string_view spelled = {});

}  // namespace score
