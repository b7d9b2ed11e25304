// drumwav-export's options with a value, as one table of rows in the style
// of drumwav-import's (score/import_options.h): the command line reads
// "--bpm 90" with it, the C API and the Python module set "bpm" to "90" by
// name, with the same range text.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "score/export.h"
#include "score/option_table.h"

namespace score {

// What drumwav-export's options fill: the export's options and where its
// output goes.
struct export_request {
  export_options o;
  std::optional<std::string> out;  // OUT, when named
  bool to_given = false;           // --midi or --labels was given
  bool labels_format_given = false;
};

// The rows, in the order drumwav-export's help lists them; each name is the
// command line's ("--bpm"). The first two name the output (a file, or "-"
// for standard output) and so belong to the command line only.
extern const std::array<option_row<export_request>, 4> export_option_rows;
inline constexpr std::size_t export_output_rows = 2;

// Sets the option named name ("bpm" or "--bpm") of q from value, read as the
// command line reads it; with outputs false, the rows that name the output
// are unknown options. Returns the message of a bad value or of an unknown
// option, empty when set; the message spells the option as spelled (empty:
// as name).
std::string set_export_option(export_request& q, std::string_view name, std::string_view value, bool outputs,
                              std::string_view spelled = {});

// The message of options that do not go together (the labels' format
// without labels, a MIDI tempo with them), empty if none; prefix is how the
// door writes an option's name before its row's bare name ("--" on the
// command line, "" in the C API).
std::string export_conflict(const export_request& q, std::string_view prefix);

}  // namespace score
