// drumwav-groove's options with a value, as one table of rows in the style
// of drumwav-import's (score/import_options.h): the command line reads
// "--bpm 90" with it, the C API and the Python module set "bpm" to "90" by
// name, with the same range text.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "groove/groove.h"
#include "score/option_table.h"

namespace groove {

// The rows, in the order drumwav-groove's help lists them; each name is the
// command line's ("--bpm").
extern const std::array<score::option_row<options>, 8> option_rows;

// Sets the option named name ("bpm" or "--bpm") of o from value, read as the
// command line reads it. Returns the message of a bad value or of an
// unknown option, empty when set; the message spells the option as spelled
// (empty: as name).
std::string set_option(options& o, std::string_view name, std::string_view value,
                       std::string_view spelled = {});

// The lines --list-styles prints: each style's name, padded, and its
// description.
std::string style_list();

}  // namespace groove
