// The labels half of drumwav-export: onsets as a drum-transcription data
// set stores them.

#include <algorithm>

#include "score/export.h"
#include "script/commands.h"
#include "script/number_text.h"

namespace score {

void order_for_export(std::vector<script::hit>& hits) {
  // Script order is the input order: a stable sort keeps it within a voice.
  std::stable_sort(hits.begin(), hits.end(), [](const script::hit& a, const script::hit& b) {
    if (a.start != b.start) {
      return a.start < b.start;
    }
    return a.voice < b.voice;
  });
}

std::string onset_seconds(std::int64_t sample) {
  if (sample < 0) {
    std::string text = onset_seconds(-sample);
    text.insert(text.begin(), '-');
    return text;
  }
  // sample / sample_rate seconds in whole microseconds, rounded; no tie can
  // occur, as sample_rate / gcd(sample_rate, 10^6) = 441 is odd.
  constexpr std::int64_t us_per_second = 1'000'000;
  const std::int64_t us =
      (2 * sample * us_per_second + synth::sample_rate) / (std::int64_t{2} * synth::sample_rate);
  std::string fraction = std::to_string(us % us_per_second);
  fraction.insert(0, 6 - fraction.size(), '0');
  return std::to_string(us / us_per_second) + "." + fraction;
}

std::string labels_text(std::span<const script::hit> hits, export_options::label_format f) {
  std::string out;
  if (f == export_options::label_format::csv) {
    out = "onset_sample,onset_seconds,voice,amplitude,length_samples\n";
  }
  for (const script::hit& h : hits) {
    if (f == export_options::label_format::csv) {
      out += std::to_string(h.start);
      out += ',';
      out += onset_seconds(h.start);
      out += ',';
      out += script::name_of(h.voice);
      out += ',';
      out += script::shortest_text(h.ampl);
      out += ',';
      out += std::to_string(h.length);
    } else {
      out += onset_seconds(h.start);
      out += '\t';
      out += label_class[h.voice];
    }
    out += '\n';
  }
  return out;
}

}  // namespace score
