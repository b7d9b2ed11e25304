// drumwav-export's conversion: the script's heard hits, what was left out
// and why, and the MIDI file or the labels.

#include "score/export.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "script/number_text.h"

namespace score {

namespace {

// A note-on and a note-off of at most four delta bytes and three event
// bytes each: the hits one track's 32-bit length can hold, with room for the
// tempo and the end of the track.
constexpr std::uint64_t track_limit = 0xFFFF'FFFFULL;
constexpr std::uint64_t bytes_per_hit = 14;
constexpr std::uint64_t track_overhead = 16;
// Rounded down this is 306,783,377 hits. export_lines compares against it before the file is
// built, as a longer track could not state its own length.
constexpr std::uint64_t max_track_hits = (track_limit - track_overhead) / bytes_per_hit;

// The verb travels with the noun so that both agree with the number: 1 gives "1 hit is", while 0
// and 3 give "0 hits are" and "3 hits are".
std::string count_of(std::int64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// What the script has that is not heard (check/heard.h), and for MIDI the
// heard hits that start before the file (before_start of them), which a MIDI
// file cannot place, in one warning.
void warn_left_out(const check::heard& h, std::int64_t before_start, diagnostics& d) {
  const std::int64_t total = h.left_out() + before_start;
  if (total == 0) {
    return;
  }
  std::string m = count_of(total, "hit is", "hits are") + " left out, as drumwav makes them unheard:";
  std::string_view sep = " ";
  if (h.cleared > 0) {
    m += std::string(sep) + count_of(h.cleared, "is", "are") + " cleared by a later len";
    sep = "; ";
  }
  if (h.beyond > 0) {
    m += std::string(sep) + count_of(h.beyond, "starts", "start") + " outside the output's 0 to " +
         samples_text(h.steps) + " ms";
    sep = "; ";
  }
  if (h.empty > 0) {
    m += std::string(sep) + count_of(h.empty, "has a duration", "have durations") + " of no samples";
    sep = "; ";
  }
  if (h.silent > 0) {
    m += std::string(sep) + count_of(h.silent, "adds", "add") + " only values of 0 inside the file";
    sep = "; ";
  }
  if (before_start > 0) {
    m += std::string(sep) + count_of(before_start, "starts", "start") +
         " before 0 ms, where a MIDI file has no time to place it";
  }
  d.warning(m);
}

// The message on ticks dereferences o.bpm_milli, so a timing that is not exact must come with a
// given bpm; export_lines calls choose_timing only then. Nothing here stops the export.
void midi_warnings(std::span<const script::hit> hits, const export_options& o, const midi_timing& t,
                   diagnostics& d) {
  std::int64_t clamped = 0;
  const script::hit* first = nullptr;
  for (const script::hit& h : hits) {
    // By the rule in the message below, amplitude 1.5 gives 190.5 and is held at 127. The hits are
    // in time order, not line order, so the lowest line has to be searched for; one warning then
    // covers all clamped hits.
    if (velocity_of(h.ampl).clamped) {
      if (first == nullptr || h.line < first->line) {
        first = &h;
      }
      ++clamped;
    }
  }
  if (first != nullptr) {
    d.line_warning(first->line, "amplitude " + script::shortest_text(first->ampl) +
                                    " is written as velocity " +
                                    std::to_string(velocity_of(first->ampl).value) +
                                    ": a velocity is amplitude x 127 rounded, within 1 to 127 (" +
                                    count_of(clamped, "hit", "hits") + " clamped, from this line on)");
  }
  if (!t.exact) {
    d.warning("--bpm " + scaled_milli(*o.bpm_milli) +
              ": no division of at most 32767 ticks per quarter note places every start on its sample; "
              "with 32767, starts move to the nearest tick");
  }
  // These limits are the importer's, so the file is still written and the user is only told that
  // it cannot be read back.
  if (hits.empty()) {
    d.warning("no hit is heard: the file holds no notes, and drumwav-import refuses it");
  } else if (hits.size() > max_hits) {
    d.warning(std::to_string(hits.size()) + " hits are heard; drumwav-import reads at most " +
              std::to_string(max_hits) + " in its 10-second window and refuses this file");
  }
}

}  // namespace

export_result export_lines(script::line_reader& in, const export_options& o, std::string_view file_name) {
  diagnostics d(file_name);
  check::heard h = check::heard_hits(in);
  const int errnum = errno;
  export_result r;
  if (h.result == script::outcome::read_error) {
    d.read_failed(errnum != 0 ? errnum : EIO);
    r.status = status_unreadable;
    r.diagnostics = d.text();
    return r;
  }
  if (h.result == script::outcome::data_missing) {
    d.line_error(h.stop_line,
                 "this line holds no space: drumwav stops here with \"error : data missing\" and writes no "
                 "file, so nothing is exported");
    r.status = status_invalid;
    r.diagnostics = d.text();
    return r;
  }
  order_for_export(h.hits);
  if (o.to == export_options::format::labels) {
    warn_left_out(h, 0, d);
    if (h.hits.empty()) {
      d.warning("no hit is heard: the labels are empty");
    }
    r.output = labels_text(h.hits, o.labels);
    r.diagnostics = d.text();
    return r;
  }
  // A heard hit that starts before the file sounds only from 0 on: its start
  // has no tick. In export order they come first.
  const auto placed =
      std::find_if(h.hits.begin(), h.hits.end(), [](const script::hit& x) { return x.start >= 0; });
  const std::int64_t before_start = placed - h.hits.begin();
  h.hits.erase(h.hits.begin(), placed);
  warn_left_out(h, before_start, d);
  if (h.hits.size() > max_track_hits) {
    d.error(std::to_string(h.hits.size()) + " hits are more than one MIDI track's 32-bit length can hold (" +
            std::to_string(max_track_hits) + ")");
    r.status = status_invalid;
    r.diagnostics = d.text();
    return r;
  }
  midi_timing t;
  if (o.bpm_milli) {
    std::vector<std::int32_t> starts;
    starts.reserve(h.hits.size());
    for (const script::hit& x : h.hits) {
      if (starts.empty() || starts.back() != x.start) {
        starts.push_back(x.start);  // the hits are in time order
      }
    }
    t = choose_timing(*o.bpm_milli, starts);
  }
  midi_warnings(h.hits, o, t, d);
  const std::vector<std::uint8_t> file = midi_file(h.hits, h.steps, t);
  r.output.assign(file.begin(), file.end());
  r.diagnostics = d.text();
  return r;
}

// Differs from export_fd only in where the reader gets its lines; both then run the same
// conversion.
export_result export_bytes(std::span<const std::uint8_t> bytes, const export_options& o,
                           std::string_view file_name) {
  // The reader's buffers (80 KiB) live on the heap.
  const auto in = std::make_unique<script::line_reader>(bytes);
  return export_lines(*in, o, file_name);
}

export_result export_fd(int fd, const export_options& o, std::string_view file_name) {
  // On the heap for the same reason as in export_bytes, and kept alive until the conversion
  // returns.
  const auto in = std::make_unique<script::line_reader>(fd);
  return export_lines(*in, o, file_name);
}

}  // namespace score
