#include "score/import.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "check/peak.h"
#include "score/midi.h"
#include "score/source.h"
#include "score/tab.h"

namespace score {

namespace {

// k * 10^e in decimal.
std::string scaled_text(std::int64_t k, int e) {
  std::string s = std::to_string(k);
  if (e >= 0) {
    return s + std::string(static_cast<std::size_t>(e), '0');
  }
  const auto point = static_cast<std::size_t>(-e);
  if (s.size() <= point) {
    s.insert(0, point + 1 - s.size(), '0');
  }
  s.insert(s.size() - point, 1, '.');
  while (s.back() == '0') {
    s.pop_back();
  }
  if (s.back() == '.') {
    s.pop_back();
  }
  return s;
}

struct fitted {
  std::string text;  // as the user would give it to --gain
  double gain = 0;
};

// The largest gain of four significant digits at which no sample of the
// exact render wraps, searched from the render at gain, which wraps;
// peak_at(g) is the exact render's peak at gain g.
template <class PeakAt>
fitted fit_gain(double gain, const check::mix_peak& at_gain, PeakAt peak_at) {
  constexpr double full_scale = synth::sample_max;  // the largest sample value
  constexpr int significant = 4;
  const double estimate = gain * full_scale / static_cast<double>(at_gain.peak);
  const int e = static_cast<int>(std::floor(std::log10(estimate))) - (significant - 1);
  auto value = [e](std::int64_t k) { return std::strtod(scaled_text(k, e).c_str(), nullptr); };
  // k = 0 silences everything; at hi the render is known to wrap.
  std::int64_t lo = 0;
  auto hi = static_cast<std::int64_t>(std::ceil(gain / std::pow(10.0, e)));
  while (value(hi) < gain) {
    ++hi;
  }
  // The gain in units of 10^e at which a render of peak `peak` at k would
  // just reach full scale: the mix is close to linear in the gain.
  auto aim = [&](std::int64_t k, std::int64_t peak) {
    return peak > 0 ? static_cast<std::int64_t>(std::floor(static_cast<double>(k) * full_scale / peak))
                    : hi - 1;
  };
  // Each render raises lo or lowers hi, and its peak tells where the edge
  // lies: from the first estimate, renders at the guess, at the aim its peak
  // gives and at the step beside it settle most mixes, where halving the
  // range took a dozen.
  std::int64_t k =
      std::clamp<std::int64_t>(static_cast<std::int64_t>(estimate / std::pow(10.0, e)), 1, hi - 1);
  while (hi - lo > 1) {
    k = std::clamp<std::int64_t>(k, lo + 1, hi - 1);
    const check::mix_peak m = peak_at(value(k));
    const bool fits = m.wrapped == 0;
    (fits ? lo : hi) = k;
    const std::int64_t next = aim(k, m.peak);
    // Past the edge on the side already known, try the step beside it; an
    // aim that no longer moves halves the range instead.
    if (fits) {
      k = next > lo ? next : lo + 1;
    } else {
      k = next < hi ? next : hi - 1;
    }
    if (k <= lo || k >= hi) {
      k = lo + (hi - lo) / 2;
    }
  }
  return {scaled_text(lo, e), value(lo)};
}

// Gives the voices the amplitudes of script_text(hits, len, gain): each line
// writes its amplitude as the shortest text that reads back as the same
// single-precision number, which is what drumwav reads.
void set_gain(const std::vector<placed_hit>& hits, double gain, check::voice_script& s) {
  for (std::size_t i = 0; i < hits.size(); ++i) {
    s.voices[i].ampl = static_cast<float>(hits[i].ampl * gain);
  }
}

bool starts_midi(const byte_source& src) {
  std::array<std::uint8_t, 4> head{};
  return src.read_at(0, head) == 4 && std::memcmp(head.data(), "MThd", 4) == 0;
}

// Reads the hits of a MIDI file or a tab into hits, errors into d; returns
// the tab's end in samples, or the MIDI file's track end (0 when the last
// hit's end ends it).
std::int64_t read_hits(const byte_source& src, const options& o, bool midi, diagnostics& d, hit_list& hits) {
  if (midi) {
    return read_midi(src, o, d, hits);
  }
  return read_tab(src, o, d, hits);
}

import_result convert(const byte_source& src, const options& o, std::string_view file_name) {
  diagnostics d(file_name);
  hit_list hits(o.start_milli, d);
  const bool midi =
      o.from == options::format::midi || (o.from == options::format::detect && starts_midi(src));
  if (midi && o.swing_milli) {
    // Swing moves a tab's steps; a MIDI file's notes have their own times.
    import_result r;
    r.status = status_usage;
    r.diagnostics = "drumwav-import: --swing applies to tabs only: " + escaped(file_name) +
                    " is a MIDI file, whose notes keep the times they were played at\n";
    return r;
  }
  std::int64_t len = read_hits(src, o, midi, d, hits);
  import_result r;
  if (d.failed()) {
    r.status = d.unreadable() ? status_unreadable : status_invalid;
    r.diagnostics = d.text();
    return r;
  }
  // A MIDI file whose window holds no hit has said where its hits lie.
  if (hits.outside() > 0 && !(midi && hits.hits().empty())) {
    d.warning(std::to_string(hits.outside()) + (hits.outside() == 1 ? " hit lies" : " hits lie") +
              " outside the 10-second window from " + scaled_text(hits.start_milli(), -3) +
              " ms: dropped; choose the window with --start MS");
  }
  // The vector's spare capacity (up to as much again) is given back before
  // the renders, the conversion's largest use of memory.
  hits.hits().shrink_to_fit();
  order_hits(hits.hits());
  if (midi && len == 0) {
    len = hits_end(hits.hits());  // the last hit plus its duration
  }
  if (o.len_milli) {
    len = std::min(milli_to_samples(*o.len_milli), window_samples);
  }
  double gain = o.gain;
  r.script = script_text(hits.hits(), len, gain);
  // The script's voices as drumwav reads them, one per hit: the search
  // renders them at each gain it tries without writing and reading a script
  // again. (A script of another form is rendered from its text.)
  std::optional<check::voice_script> voices = check::read_voice_script(r.script);
  if (voices && voices->voices.size() != hits.hits().size()) {
    voices.reset();
  }
  check::voice_peak peak_of;
  const check::mix_peak mix = voices ? peak_of(*voices) : check::exact_peak(r.script);
  if (mix.wrapped > 0) {
    // The search renders the hits at gains of its own: the script at hand is
    // written again afterwards rather than held meanwhile.
    r.script = std::string();
    const auto peak_at = [&](double g) {
      if (!voices) {
        return check::exact_peak(script_text(hits.hits(), len, g));
      }
      set_gain(hits.hits(), g, *voices);
      return peak_of(*voices);
    };
    const fitted f = fit_gain(gain, mix, peak_at);
    if (o.gain_fit) {
      gain = f.gain;
    }
    r.script = script_text(hits.hits(), len, gain);
    if (o.gain_fit) {
      d.note("--gain fit: gain " + f.text + " keeps every sample within the 16-bit range");
    } else {
      d.warning(std::to_string(mix.wrapped) + (mix.wrapped == 1 ? " sample wraps" : " samples wrap") +
                " around the 16-bit range; --gain " + f.text +
                " is the largest gain that keeps every sample within it (--gain fit applies it)");
    }
  }
  r.diagnostics = d.text();
  return r;
}

}  // namespace

import_result import_bytes(std::span<const std::uint8_t> bytes, const options& o,
                           std::string_view file_name) {
  const byte_source src(bytes);
  return convert(src, o, file_name);
}

import_result import_fd(int fd, const options& o, std::string_view file_name) {
  import_result r;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // A closed standard input: nothing to read, and no temporary file may
    // take its descriptor.
    r.status = status_unreadable;
    r.diagnostics = escaped(file_name) + ": error: cannot read: " + std::strerror(errno) + "\n";
    return r;
  }
  if (S_ISREG(st.st_mode)) {
    const byte_source src(fd, static_cast<std::uint64_t>(st.st_size));
    return convert(src, o, file_name);
  }
  // A pipe or a device: copied to a temporary file so that the MIDI reader
  // can pass over it twice without holding it in memory, up to
  // max_stream_bytes (/dev/zero has no end).
  std::FILE* tmp = std::tmpfile();
  if (tmp == nullptr) {
    r.status = status_unreadable;
    r.diagnostics =
        escaped(file_name) + ": error: cannot make a temporary file: " + std::strerror(errno) + "\n";
    return r;
  }
  std::array<char, 65536> block{};
  std::uint64_t size = 0;
  for (;;) {
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      r.status = status_unreadable;
      r.diagnostics = escaped(file_name) + ": error: cannot read: " + std::strerror(errno) + "\n";
      std::fclose(tmp);
      return r;
    }
    if (got == 0) {
      break;
    }
    if (static_cast<std::uint64_t>(got) > max_stream_bytes - size) {
      r.status = status_invalid;
      r.diagnostics = escaped(file_name) + ": error: input from a pipe or device longer than " +
                      std::to_string(max_stream_bytes >> 20) + " MiB: give it as a file\n";
      std::fclose(tmp);
      return r;
    }
    if (std::fwrite(block.data(), 1, static_cast<std::size_t>(got), tmp) != static_cast<std::size_t>(got)) {
      r.status = status_unreadable;
      r.diagnostics =
          escaped(file_name) + ": error: cannot write a temporary file: " + std::strerror(errno) + "\n";
      std::fclose(tmp);
      return r;
    }
    size += static_cast<std::uint64_t>(got);
  }
  // The last block may still sit in the stream's buffer: a file-size limit
  // or a full disk shows only here.
  if (std::fflush(tmp) != 0) {
    r.status = status_unreadable;
    r.diagnostics =
        escaped(file_name) + ": error: cannot write a temporary file: " + std::strerror(errno) + "\n";
    std::fclose(tmp);
    return r;
  }
  const byte_source src(::fileno(tmp), size);
  r = convert(src, o, file_name);
  std::fclose(tmp);
  return r;
}

std::optional<std::string> format_of(std::span<const std::uint8_t> bytes) {
  // Only the reader runs: with the default options, whatever fails in a
  // conversion fails there; the script, its exact render and the gain fit
  // that follow only warn.
  const byte_source src(bytes);
  diagnostics d("");
  hit_list hits(options{}.start_milli, d);
  const bool midi = starts_midi(src);
  read_hits(src, options{}, midi, d, hits);
  if (d.failed()) {
    return std::nullopt;
  }
  return std::string(midi ? "MIDI file" : "drum tab");
}

}  // namespace score
