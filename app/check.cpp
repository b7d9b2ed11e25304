#include "app/check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "app/commands.h"
#include "synth/buffer.h"
#include "synth/noise.h"

namespace app {

namespace {

constexpr std::int64_t capacity = synth::capacity;
constexpr std::int64_t wrap = 65536;  // the mix buffer's values are taken modulo 2^16
constexpr std::int64_t sample_min = -32768;
constexpr std::int64_t sample_max = 32767;
constexpr double full_scale = 32768;  // 0 dBFS
constexpr double samples_per_ms = 44.1;

// Upper bounds of the magnitude a drum adds per unit of amplitude, rounded up
// from 32000 * 10/pi * atan((2/pi) * atan(0.2)) = 12733.476 for the bass drum
// and 32000 * 10/pi * atan((4/pi) * atan(0.07)) = 9039.785 for the snare. Below
// full scale a drum's 16-bit values are its values.
constexpr double bd_peak_per_ampl = 12734;
constexpr double sd_peak_per_ampl = 9040;
// A hi-hat's reduced value t is a 16-bit number divided by 3. At the open
// hi-hat's split offset the body adds t + 2*t1 and the tail t: together at
// most 4 * hat_reduced_max in magnitude.
constexpr std::int64_t hat_reduced_max = 32768 / 3;
constexpr std::int64_t hat_split_max = 4 * hat_reduced_max;

enum class family { bass, snare, closed_hat, open_hat };

family family_of(std::string_view name) {
  if (name == "s_bd") {
    return family::bass;
  }
  if (name == "s_sd") {
    return family::snare;
  }
  if (name == "s_hhc") {
    return family::closed_hat;
  }
  return family::open_hat;
}

bool noise_drawing(family f) { return f != family::bass; }

int voice_index(std::string_view name) {
  for (std::size_t k = 0; k < voices.size(); ++k) {
    if (voices[k].name == name) {
      return static_cast<int>(k);
    }
  }
  return -1;
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view without_newline(std::string_view s) {
  return !s.empty() && s.back() == '\n' ? s.substr(0, s.size() - 1) : s;
}

// A name or a piece of a line in double quotes, with control bytes escaped.
std::string quoted(std::string_view s, std::size_t max_chars = 40) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i == max_chars) {
      out += "...";
      break;
    }
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 32 || c >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A number as the script gave it, to six significant digits.
std::string number(float v) {
  char s[32];
  std::snprintf(s, sizeof s, "%g", static_cast<double>(v));
  return s;
}

// A sample count or index as milliseconds, to a tenth, without a trailing ".0".
std::string ms(std::int64_t samples) {
  char s[32];
  std::snprintf(s, sizeof s, "%.1f", static_cast<double>(samples) / samples_per_ms);
  std::string out = s;
  if (out.size() > 2 && out.compare(out.size() - 2, 2, ".0") == 0) {
    out.resize(out.size() - 2);
  }
  if ((out == "0" || out == "-0") && samples != 0) {
    // Less than a tenth: a few samples, shown to a hundredth.
    std::snprintf(s, sizeof s, "%.2f", static_cast<double>(samples) / samples_per_ms);
    out = s;
  }
  return out;
}

// The peak level in dBFS, or "silent".
std::string peak_level(std::int64_t peak) {
  if (peak == 0) {
    return "silent";
  }
  char s[32];
  std::snprintf(s, sizeof s, "peak %+.1f dBFS", 20 * std::log10(static_cast<double>(peak) / full_scale));
  return s;
}

std::string plural(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string list_lines(const std::vector<std::int64_t>& lines) {
  std::string out;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) {
      out += k + 1 == lines.size() ? " and " : ", ";
    }
    out += std::to_string(lines[k]);
  }
  return out;
}

// --- Suggestions for unknown names ------------------------------------------

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

// Edits (insert, delete, substitute, swap two neighbours) that turn a into b.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) {
    d[i][0] = i;
  }
  for (std::size_t j = 0; j <= b.size(); ++j) {
    d[0][j] = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// The command names that an unknown name may have meant: those that differ
// from it only in letter case or by at most two edits, the closest first. A
// tie is broken in favour of the name that the missing "s_" prefix explains
// ("sd" is two edits from both "s_sd" and "s_bd", but means "s_sd").
std::string suggestion(std::string_view name) {
  constexpr std::size_t max_edits = 2;
  std::vector<std::string_view> names;
  for (const command& c : voices) {
    names.push_back(c.name);
  }
  names.push_back(len_name);
  const std::string low = lower(name);
  std::size_t best = max_edits + 1;
  std::size_t best_tie = 0;
  std::vector<std::string_view> picks;
  for (std::string_view n : names) {
    const std::size_t d = edit_distance(low, n);
    const std::size_t tie = std::min(d, 1 + edit_distance("s_" + low, n));
    if (d > max_edits) {
      continue;
    }
    if (d < best || (d == best && tie < best_tie)) {
      best = d;
      best_tie = tie;
      picks.clear();
    }
    if (d == best && tie == best_tie) {
      picks.push_back(n);
    }
  }
  if (picks.empty()) {
    return "";
  }
  std::string out = "; did you mean ";
  for (std::size_t k = 0; k < picks.size(); ++k) {
    out += (k > 0 ? " or " : "") + quoted(picks[k]);
  }
  out += "?";
  if (best == 0) {
    out += " (case matters)";
  }
  return out;
}

// --- Rendering ---------------------------------------------------------------

// Offsets [lo, hi) of a voice of count samples at base that lie in the buffer.
struct offsets {
  std::int64_t lo = 0;
  std::int64_t hi = 0;
};

offsets in_buffer(std::int64_t base, std::int64_t count) {
  const std::int64_t n = std::max<std::int64_t>(count, 0);
  const std::int64_t lo = std::clamp<std::int64_t>(-base, 0, n);
  return {lo, std::clamp<std::int64_t>(capacity - base, lo, n)};
}

// The value congruent to w modulo 65536 that lies nearest to near.
std::int64_t unwrap_near(std::int64_t w, std::int64_t near) {
  std::int64_t d = (w - near) % wrap;
  if (d < 0) {
    d += wrap;
  }
  if (d >= wrap / 2) {
    d -= wrap;
  }
  return near + d;
}

// Renders one voice alone into the buffer span it covers, from the given
// noise state, and returns its 16-bit values there. The buffer span and the
// noise state are put back as they were.
std::vector<std::int64_t> render_alone(synth::renderer render, std::int64_t base, std::int32_t length,
                                       double ampl, std::uint64_t noise) {
  const offsets o = in_buffer(base, length);
  if (o.lo == o.hi) {
    return {};
  }
  const auto first = synth::os.begin() + (base + o.lo);
  const std::vector<std::int16_t> kept(first, first + (o.hi - o.lo));
  const std::uint64_t noise_after = synth::noise_state;
  std::fill(first, first + (o.hi - o.lo), std::int16_t{0});
  synth::noise_state = noise;
  render(static_cast<std::int32_t>(base), length, ampl);
  std::vector<std::int64_t> w(first, first + (o.hi - o.lo));
  std::copy(kept.begin(), kept.end(), first);
  synth::noise_state = noise_after;
  return w;
}

// The exact values a voice computed, for its offsets [o.lo, o.hi), given the
// 16-bit values w that it added there (already rendered, from noise state
// `noise`).
//
// A drum's value v = trunc(B * scale(a)) can leave 16 bits when |a| is large,
// and the buffer keeps only its low 16 bits. The scale is a product of the
// amplitude with constants, so halving the amplitude halves the real B *
// scale exactly, and v(a/2) = trunc(x/2) puts v(a) within 2 of 2*v(a/2). The
// voice is rendered again at a / 2^k, small enough for its 16-bit values to be
// its values, and doubled back up one level at a time, at each level taking
// the value congruent to that level's 16-bit value that lies nearest to twice
// the level above. The renderer saturates at the 32-bit range, and so does
// this.
//
// A hi-hat adds t + 2*t1, never beyond 16 bits, except at the open hi-hat's
// split offset J, which receives the last body value and the first tail value
// (t alone): their sum lies within 2*hat_reduced_max of 2*t_(J-1), and t_(J-1)
// follows from the body's values by t_0 = w_0, t_i = w_i - 2*t_(i-1).
std::vector<std::int64_t> exact_values(family f, synth::renderer render, std::int64_t base,
                                       std::int32_t length, float a, std::uint64_t noise,
                                       std::vector<std::int64_t> w) {
  const offsets o = in_buffer(base, length);
  if (f == family::bass || f == family::snare) {
    const double peak_per_ampl = f == family::bass ? bd_peak_per_ampl : sd_peak_per_ampl;
    if (!std::isfinite(a)) {
      // B * inf saturates to the 32-bit ends, or is NaN (0) where B is 0.
      // Their low 16 bits are FFFF for the top end and 0 for both others; with
      // the amplitude negated, the bottom end turns into the top one and 0
      // stays 0.
      const std::vector<std::int64_t> negated = render_alone(render, base, length, -a, noise);
      for (std::size_t i = 0; i < w.size(); ++i) {
        w[i] = w[i] == -1 ? std::numeric_limits<std::int32_t>::max()
                          : (negated[i] == -1 ? std::numeric_limits<std::int32_t>::min() : 0);
      }
      return w;
    }
    int levels = 0;
    float small = a;
    while (std::fabs(static_cast<double>(small)) * peak_per_ampl >= full_scale) {
      small /= 2;  // exact: a power of two
      ++levels;
    }
    if (levels == 0) {
      return w;
    }
    std::vector<std::int64_t> v = render_alone(render, base, length, small, noise);
    for (int level = levels - 1; level >= 0; --level) {
      const std::vector<std::int64_t> w_level =
          level == 0 ? w : render_alone(render, base, length, std::ldexp(a, -level), noise);
      for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = std::clamp<std::int64_t>(unwrap_near(w_level[i], 2 * v[i]),
                                        std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max());
      }
    }
    return v;
  }
  if (f == family::open_hat) {
    const std::int64_t J = 9 * static_cast<std::int64_t>(length) / 10;
    if (J < o.lo || J >= o.hi) {
      return w;
    }
    const std::int64_t split = J - o.lo;  // index of offset J in w
    // The body's values up to J - 1: from w itself when they lie in the
    // buffer, else from a rendering placed at the buffer's start.
    std::vector<std::int64_t> body;
    if (o.lo == 0) {
      body.assign(w.begin(), w.begin() + split);
    } else if (std::abs(w[split]) >= wrap - hat_split_max && J <= capacity) {
      body = render_alone(render, 0, length, a, noise);
      body.resize(static_cast<std::size_t>(J));
    } else {
      return w;  // only w itself lies within hat_split_max
    }
    std::int64_t t_prev = 0;
    for (const std::int64_t wi : body) {
      t_prev = wi - 2 * t_prev;
    }
    w[split] = unwrap_near(w[split], 2 * t_prev);
    return w;
  }
  return w;
}

struct extent {
  std::int64_t first_sound = -1;  // first position with a non-zero value
  std::int64_t last_sound = -1;   // last one
};

struct len_call {
  std::int64_t line;
  float length_ms;
  std::int32_t samples;  // before clamping to the buffer
};

using severity = finding::severity;

class checker {
 public:
  check_report run(line_reader& in);

 private:
  void add(std::int64_t line, std::string message, severity level = severity::warning) {
    r_.findings.push_back({line, level, std::move(message)});
  }
  void read_line(std::int64_t line, std::string_view text, const parsed_line& p);
  void voice(std::int64_t line, int kind, const numbers& nums);
  void len(std::int64_t line, const numbers& nums);
  void voice_findings();
  void len_findings();
  void mix_findings();

  check_report r_;
  std::vector<std::int64_t> wide_ = std::vector<std::int64_t>(capacity, 0);  // exact mix of the buffer
  std::vector<extent> extents_;                                              // one per voice call
  std::vector<len_call> lens_;
};

check_report checker::run(line_reader& in) {
  synth::reset();
  std::int64_t cut_line = 0;  // the line that the previous one cut short, if any
  for (;;) {
    const line_reader::status s = in.next();
    if (s == line_reader::status::error) {
      r_.read_error = true;
      r_.read_errno = errno;
      break;
    }
    if (s == line_reader::status::end) {
      if (in.bytes_after_ctrl_z()) {
        add(in.ctrl_z_line(), "a Ctrl-Z byte (code 26) ends the input here: drumwav reads nothing after it");
      }
      break;
    }
    r_.lines = in.line_number();
    const std::string_view text = in.text();
    if (in.has_nul()) {
      add(r_.lines, "a NUL byte (code 0) hides the rest of this line: drumwav reads only the text before it");
    }
    if (cut_line > 0) {
      add(r_.lines, "this is the rest of line " + std::to_string(cut_line) + ", longer than " +
                        std::to_string(line_reader::max_line) +
                        " characters: drumwav reads it as a line of its own");
    }
    // A full line buffer without a newline: the line goes on in the next one.
    cut_line = text.size() == line_reader::max_line && text.back() != '\n' ? r_.lines : 0;
    const parsed_line p = parse_line(text);
    if (p.what == parsed_line::kind::no_space) {
      std::string m = "no space on this line: drumwav stops here with \"error : data missing\"";
      m += " and writes no file; nothing after it is read";
      if (text.find('\t') != std::string_view::npos) {
        m += " (a tab does not separate the name from the numbers)";
      }
      add(r_.lines, m, severity::error);
      r_.stopped = true;
      break;
    }
    read_line(r_.lines, text, p);
  }
  if (!r_.stopped && !r_.read_error) {
    r_.steps = synth::steps;
    voice_findings();
    len_findings();
    mix_findings();
  }
  std::stable_sort(r_.findings.begin(), r_.findings.end(), [](const finding& a, const finding& b) {
    const auto key = [](const finding& f) {
      return f.line == 0 ? std::numeric_limits<std::int64_t>::max() : f.line;
    };
    return key(a) < key(b);
  });
  synth::reset();
  return std::move(r_);
}

void checker::read_line(std::int64_t line, std::string_view text, const parsed_line& p) {
  if (p.what == parsed_line::kind::empty) {
    return;
  }
  if (p.name.empty()) {
    // A line of white space is as harmless as an empty one.
    if (std::all_of(text.begin(), text.end(), is_space)) {
      return;
    }
    add(line, "line skipped: it starts with a space, so its name is empty");
    return;
  }
  const int kind = voice_index(p.name);
  const bool known = kind >= 0 || p.name == len_name;
  const std::string unknown =
      "line skipped: unknown name " + quoted(p.name) + suggestion(p.name) +
      (p.name.find('\t') != std::string_view::npos ? " (a tab does not end the name)" : "");
  const std::string_view rest = text.substr(p.name.size() + 1);
  if (p.what == parsed_line::kind::few_numbers) {
    const std::string_view left = without_newline(rest.substr(p.nums.stop));
    const std::size_t column = p.name.size() + 1 + p.nums.stop + 1;
    std::string m = "line skipped: " + quoted(p.name) + " needs 3 numbers, " +
                    plural(p.nums.count, "was", "were") + " read; reading stopped ";
    m += left.empty() ? "at the end of the line" : "at " + quoted(left, 20);
    m += " (column " + std::to_string(column) + ")";
    add(line, m);
    if (!known) {
      add(line, unknown);
    }
    return;
  }
  if (!known) {
    add(line, unknown);
    return;
  }
  std::string_view extra = without_newline(rest.substr(p.nums.stop));
  while (!extra.empty() && is_space(extra.front())) {
    extra.remove_prefix(1);
  }
  while (!extra.empty() && is_space(extra.back())) {
    extra.remove_suffix(1);
  }
  if (!extra.empty()) {
    add(line, "text after the third number is ignored: " + quoted(extra, 20));
  }
  if (kind >= 0) {
    voice(line, kind, p.nums);
  } else {
    len(line, p.nums);
  }
}

void checker::voice(std::int64_t line, int kind, const numbers& nums) {
  const command& c = voices[static_cast<std::size_t>(kind)];
  voice_call call;
  call.line = line;
  call.kind = kind;
  call.start_ms = nums.v[0];
  call.length_ms = nums.v[1];
  call.ampl = nums.v[2];
  call.start = ms_to_samples(nums.v[0]);
  call.length = ms_to_samples(nums.v[1]);
  call.clears = r_.len_lines;

  // The renderer acts on the line as drumwav would, in drumwav's buffer; the
  // voice's own values are what it changed there.
  const offsets o = in_buffer(call.start, call.length);
  const std::int64_t base = static_cast<std::int64_t>(call.start) + o.lo;
  const std::size_t count = static_cast<std::size_t>(o.hi - o.lo);
  std::vector<std::int16_t> before(count);
  if (count > 0) {
    std::copy_n(synth::os.begin() + base, count, before.begin());
  }
  const std::uint64_t noise = synth::noise_state;
  add_sample(c.name, nums.v[0], nums.v[1], nums.v[2]);
  std::vector<std::int64_t> w(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto added = static_cast<std::uint16_t>(static_cast<std::uint16_t>(synth::os[base + i]) -
                                                  static_cast<std::uint16_t>(before[i]));
    w[i] = static_cast<std::int16_t>(added);
  }
  const std::vector<std::int64_t> v =
      exact_values(family_of(c.name), c.render, call.start, call.length, nums.v[2], noise, std::move(w));

  extent e;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t pos = base + static_cast<std::int64_t>(i);
    wide_[static_cast<std::size_t>(pos)] += v[i];
    if (v[i] != 0) {
      if (e.first_sound < 0) {
        e.first_sound = pos;
      }
      e.last_sound = pos;
    }
  }
  r_.calls.push_back(call);
  extents_.push_back(e);
}

void checker::len(std::int64_t line, const numbers& nums) {
  add_sample(len_name, nums.v[0], nums.v[1], nums.v[2]);
  std::fill_n(wide_.begin(), synth::steps, 0);
  lens_.push_back({line, nums.v[0], ms_to_samples(nums.v[0])});
  ++r_.len_lines;
  r_.last_len_line = line;
}

void checker::voice_findings() {
  const std::int64_t out_end = r_.steps;
  for (std::size_t k = 0; k < r_.calls.size(); ++k) {
    voice_call& c = r_.calls[k];
    const extent& e = extents_[k];
    const std::string_view name = voices[static_cast<std::size_t>(c.kind)].name;
    const std::string what = std::string(name) + " at " + number(c.start_ms) + " ms";
    const std::string not_heard = what + " is not heard: ";
    const std::int64_t start = c.start;
    const std::int64_t end = start + c.length;  // one past its last sample
    if (c.length <= 0) {
      add(c.line, not_heard + "a duration of " + number(c.length_ms) + " ms gives no samples");
      continue;
    }
    // The last "len" clears the part of earlier voices that lies inside the
    // output; their other parts lie outside it.
    if (c.clears < r_.len_lines && start < out_end && end > 0) {
      std::string m = not_heard + "the \"len\" on line " + std::to_string(r_.last_len_line) + " clears it";
      if (noise_drawing(family_of(name))) {
        m += " (its noise draws still change the voices after it)";
      }
      add(c.line, m);
      continue;
    }
    if (r_.len_lines == 0) {
      continue;  // one finding for the whole file says why
    }
    if (start >= capacity) {
      add(c.line, not_heard + "it starts beyond the 10-second buffer");
      continue;
    }
    if (start >= out_end) {
      add(c.line, not_heard + "it starts at or after the output's end at " + ms(out_end) + " ms");
      continue;
    }
    if (end <= 0) {
      add(c.line, not_heard + "it ends at " + ms(end) + " ms, before the output begins");
      continue;
    }
    if (e.first_sound < 0 || e.first_sound >= out_end) {
      std::string m = not_heard + "every value it adds inside the output is 0";
      if (c.ampl == 0) {
        m += " (amplitude 0)";
      }
      add(c.line, m);
      continue;
    }
    c.heard = true;
    ++r_.heard_per_kind[static_cast<std::size_t>(c.kind)];
    const std::string of_total = " of " + ms(c.length) + " ms";
    if (start < 0) {
      add(c.line, what + " starts before the output: its first " + ms(-start).append(of_total) + " are cut");
    }
    const std::string heard = ms(out_end - std::max<std::int64_t>(start, 0)).append(of_total) + " are heard";
    std::string cut;
    if (end > capacity && out_end == capacity) {
      cut = what + " is cut by the end of the 10-second buffer: ";
    } else if (end > capacity || e.last_sound >= out_end) {
      cut = what + " is cut by the output's end at " + ms(out_end) + " ms: ";
    }
    if (!cut.empty()) {
      add(c.line, cut.append(heard));
    }
  }
}

void checker::len_findings() {
  if (lens_.empty()) {
    std::string m = "no \"len\" line: the file will hold no samples";
    if (!r_.calls.empty()) {
      m += "; " + plural(static_cast<std::int64_t>(r_.calls.size()), "voice is", "voices are") + " not heard";
    }
    add(0, m);
    return;
  }
  for (std::size_t k = 0; k < lens_.size(); ++k) {
    const len_call& l = lens_[k];
    const bool last = k + 1 == lens_.size();
    const std::string what = "\"len\" of " + number(l.length_ms) + " ms";
    if (l.samples > capacity) {
      add(l.line, what + " is more than the 10-second buffer holds; the output is clamped to 10000 ms");
    } else if (l.samples < 0) {
      add(l.line, what + " is negative and counts as 0" + (last ? ": the file will hold no samples" : ""));
    } else if (last && l.samples == 0) {
      add(l.line, what + " is the last one and gives the file no samples");
    }
  }
}

void checker::mix_findings() {
  const auto n = static_cast<std::size_t>(r_.steps);
  r_.mix.assign(wide_.begin(), wide_.begin() + static_cast<std::ptrdiff_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t x = r_.mix[i];
    r_.peak = std::max(r_.peak, x < 0 ? -x : x);
    if (x < sample_min || x > sample_max) {
      if (r_.wrapped++ == 0) {
        r_.first_wrap = static_cast<std::int64_t>(i);
      }
    }
  }
  if (r_.wrapped == 0) {
    return;
  }
  std::vector<std::int64_t> lines;
  for (const voice_call& c : r_.calls) {
    if (c.heard && c.start <= r_.first_wrap &&
        r_.first_wrap < static_cast<std::int64_t>(c.start) + c.length) {
      lines.push_back(c.line);
    }
  }
  std::string m = plural(r_.wrapped, "sample wraps", "samples wrap") + " around the 16-bit range (" +
                  peak_level(r_.peak) + "); the first at " + ms(r_.first_wrap) + " ms, ";
  m += lines.size() == 1 ? "in the voice of line " + list_lines(lines) + " alone"
                         : "where the voices of lines " + list_lines(lines) + " overlap";
  add(lines.empty() ? 0 : lines.front(), m);
}

// --- Printing ----------------------------------------------------------------

char grid_mark(float ampl) {
  const double a = std::fabs(static_cast<double>(ampl));
  if (a < 0.3) {
    return '.';
  }
  if (a < 0.6) {
    return 'o';
  }
  if (a < 1) {
    return 'O';
  }
  return '#';
}

constexpr int grid_columns_per_second = 8;  // 1000 ms / grid_step_ms
constexpr std::size_t grid_label_width = 7;

void print_usage(std::FILE* out) { std::fputs("Usage: drumwav-check [--grid] [SCRIPT]\n", out); }

constexpr const char* help_text =
    "Checks a drumwav script: reads it as drumwav does, renders it in memory and\n"
    "reports every line that will not be heard, and why, as FILE:LINE: messages.\n"
    "Reads SCRIPT, or standard input when SCRIPT is missing or \"-\".\n"
    "\n"
    "  --grid     also print the pattern as a step grid, one column per 125 ms\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Exit status: 0 nothing to report, 1 warnings only, 2 drumwav would stop with\n"
    "an error, 3 the script cannot be read, 4 bad command line.\n";

}  // namespace

int check_report::warnings() const {
  return static_cast<int>(std::count_if(findings.begin(), findings.end(),
                                        [](const finding& f) { return f.level == severity::warning; }));
}

int check_report::errors() const { return static_cast<int>(findings.size()) - warnings(); }

check_report check_script(line_reader& in) { return checker().run(in); }

int check_status(const check_report& r) {
  if (r.read_error) {
    return status_unreadable;
  }
  if (r.stopped) {
    return 2;
  }
  return r.findings.empty() ? 0 : 1;
}

std::string format_grid(const check_report& r) {
  if (r.steps <= 0) {
    return "grid: the output holds no samples\n";
  }
  const auto columns = static_cast<std::size_t>(
      (static_cast<std::int64_t>(r.steps) * grid_columns_per_second + synth::sample_rate - 1) /
      synth::sample_rate);
  std::string ruler(grid_label_width + columns, ' ');
  for (std::size_t s = 0; s * grid_columns_per_second < columns; ++s) {
    const std::string label = std::to_string(s) + "s";
    ruler.replace(grid_label_width + s * grid_columns_per_second,
                  std::min(label.size(), ruler.size() - (grid_label_width + s * grid_columns_per_second)),
                  label);
  }
  while (!ruler.empty() && ruler.back() == ' ') {
    ruler.pop_back();
  }
  std::string out = ruler + "\n";
  for (const char* name : {"s_bd", "s_sd", "s_hhc", "s_hho"}) {
    const int kind = voice_index(name);
    std::vector<float> loudest(columns, -1);
    for (const voice_call& c : r.calls) {
      if (c.kind != kind || !c.heard || c.start < 0) {
        continue;
      }
      const double col = std::floor(static_cast<double>(c.start_ms) * grid_columns_per_second / 1000);
      const auto k = static_cast<std::size_t>(std::clamp<double>(col, 0, static_cast<double>(columns - 1)));
      loudest[k] = std::max(loudest[k], std::fabs(c.ampl));
    }
    std::string row(name);
    row.resize(grid_label_width, ' ');
    for (const float a : loudest) {
      row += a < 0 ? '-' : grid_mark(a);
    }
    out += row + "\n";
  }
  out += std::string(grid_label_width, ' ') +
         "one column = 125 ms; amplitude . below 0.3, o below 0.6, O below 1, # 1 or more\n";
  return out;
}

std::string format_report(const check_report& r, std::string_view file, bool grid) {
  const std::string f(file);
  std::string out;
  if (r.read_error) {
    return f + ": error: cannot read: " + std::strerror(r.read_errno) + "\n";
  }
  for (const finding& x : r.findings) {
    out += f;
    if (x.line > 0) {
      out += ':';
      out += std::to_string(x.line);
    }
    out += x.level == severity::error ? ": error: " : ": warning: ";
    out += x.message;
    out += '\n';
  }
  const std::string tally =
      plural(r.errors(), "error", "errors") + ", " + plural(r.warnings(), "warning", "warnings");
  if (r.stopped) {
    return out + f + ": summary: drumwav stops at line " + std::to_string(r.lines) + " and writes no file; " +
           tally + "\n";
  }
  if (grid) {
    out += format_grid(r);
  }
  std::string heard;
  for (const char* name : {"s_bd", "s_sd", "s_hhc", "s_hho"}) {
    heard += (heard.empty() ? "" : ", ") + std::string(name) + " " +
             std::to_string(r.heard_per_kind[static_cast<std::size_t>(voice_index(name))]);
  }
  out += f + ": summary: " + ms(r.steps) + " ms; heard " + heard + "; " +
         plural(r.wrapped, "sample", "samples") + " wrapped; " + peak_level(r.peak) + "; " + tally + "\n";
  return out;
}

int check_run(int argc, char** argv, std::string_view version) {
  bool grid = false;
  bool options_done = false;
  std::optional<std::string> path;
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && (arg == "--help" || arg == "-h")) {
      print_usage(stdout);
      std::fputs(help_text, stdout);
      return 0;
    } else if (!options_done && arg == "--version") {
      std::printf("drumwav-check %.*s\n", static_cast<int>(version.size()), version.data());
      return 0;
    } else if (!options_done && arg == "--grid") {
      grid = true;
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      std::printf("drumwav-check: unknown option %s\n", argv[k]);
      print_usage(stdout);
      return status_usage;
    } else if (path) {
      std::printf("drumwav-check: one script at a time\n");
      print_usage(stdout);
      return status_usage;
    } else {
      path = std::string(arg);
    }
  }
  const bool from_stdin = !path || *path == "-";
  const std::string name = from_stdin ? "<stdin>" : *path;
  int fd = STDIN_FILENO;
  if (!from_stdin) {
    fd = ::open(path->c_str(), O_RDONLY);
    if (fd < 0) {
      std::printf("%s: error: cannot open: %s\n", name.c_str(), std::strerror(errno));
      return status_unreadable;
    }
  }
  auto in = std::make_unique<line_reader>(fd);
  const check_report r = check_script(*in);
  if (!from_stdin) {
    ::close(fd);
  }
  std::fputs(format_report(r, name, grid).c_str(), stdout);
  return check_status(r);
}

}  // namespace app
