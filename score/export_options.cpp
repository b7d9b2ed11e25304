// drumwav-export's options with a value: each row's setter (its value's
// grammar and range, and the message of a bad value) and its help.

#include "score/export_options.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "score/hits.h"

namespace score {

namespace {

// The setters of the options with a value: each sets its field of q and
// returns the message of a bad value, or nothing.

std::string set_output(export_request& q, const given& g, export_options::format to) {
  if (q.to_given) {
    return "one output at a time: --midi or --labels, once";
  }
  if (g.value.empty()) {
    return g.bad("a file name, or - for standard output");
  }
  q.to_given = true;
  q.o.to = to;
  if (g.value != "-") {
    q.out = std::string(g.value);
  }
  return {};
}

std::string set_midi(export_request& q, const given& g) {
  return set_output(q, g, export_options::format::midi);
}
std::string set_labels(export_request& q, const given& g) {
  return set_output(q, g, export_options::format::labels);
}

std::string set_labels_format(export_request& q, const given& g) {
  if (g.value == "tsv") {
    q.o.labels = export_options::label_format::tsv;
  } else if (g.value == "csv") {
    q.o.labels = export_options::label_format::csv;
  } else {
    return g.bad("tsv or csv");
  }
  q.labels_format_given = true;
  return {};
}

// Tempi a set-tempo event can hold (at most 2^24 - 1 microseconds per
// quarter note: 3.58 bpm) and drumwav-import's own limit, in thousandths.
constexpr std::int64_t min_bpm_milli = 4'000;
constexpr std::int64_t max_bpm_milli = 10'000'000;

std::string set_bpm(export_request& q, const given& g) {
  std::size_t used = 0;
  const std::optional<std::int64_t> v = parse_milli(g.value, &used);
  if (!v || used != g.value.size() || *v < min_bpm_milli || *v > max_bpm_milli) {
    return g.bad("4 to 10000");
  }
  q.o.bpm_milli = v;
  return {};
}

}  // namespace

// The options, in the order the help lists them; the rows that name the
// output first (export_output_rows).
constexpr std::array<option_row<export_request>, 4> export_option_rows = {
    with_value("--midi", set_midi,
               {"--midi OUT.mid",
                "write a Standard MIDI File (format 0, drums on channel 10,\n"
                "notes 36, 38, 42, 46): the default, to standard output"}),
    with_value("--labels", set_labels,
               {"--labels OUT.tsv",
                "write onset labels: seconds, a tab and the class (KD, SD,\n"
                "HH, OHH), one line per hit in time order"}),
    with_value("--labels-format", set_labels_format,
               {"--labels-format F",
                "tsv (the default) or csv: a header, then onset_sample,\n"
                "onset_seconds, voice, amplitude, length_samples"}),
    with_value("--bpm", set_bpm,
               {"--bpm N",
                "the MIDI file's tempo, 4 to 10000 (default 120, with 22050\n"
                "ticks per quarter note: one tick, one sample)"}),
};

std::string set_export_option(export_request& q, std::string_view name, std::string_view value, bool outputs,
                              std::string_view spelled) {
  return set_by_name(export_option_rows, outputs ? 0 : export_output_rows, q, name, value, spelled);
}

std::string export_conflict(const export_request& q, std::string_view prefix) {
  const bool labels = q.o.to == export_options::format::labels;
  const std::string p(prefix);
  if (q.labels_format_given && !labels) {
    return p + "labels-format goes with " + p + "labels";
  }
  if (q.o.bpm_milli && labels) {
    return p + "bpm goes with " + p + "midi";
  }
  return {};
}

}  // namespace score
