// Reading and rendering a script for drumwav-check, and the findings about
// its lines, its voices, its length and its mix.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <unordered_map>

#include "check/check.h"
#include "check/suggest.h"
#include "check/values.h"
#include "check/wording.h"
#include "script/commands.h"
#include "synth/noise.h"
#include "synth/state.h"

namespace check {

namespace {

using namespace wording;
using severity = finding::severity;

constexpr std::int64_t capacity = synth::capacity;
constexpr std::int64_t sample_min = -32768;
constexpr std::int64_t sample_max = 32767;

// Where a voice sounds: the positions of its first and last non-zero values
// inside the buffer, -1 if it has none there.
struct extent {
  std::int64_t first_sound = -1;
  std::int64_t last_sound = -1;
};

struct len_call {
  std::int64_t line;
  float length_ms;
  std::int32_t samples;  // before clamping to the buffer
};

// drumwav has no comments, but people write "# verse" or "// fill".
bool looks_like_comment(std::string_view text) { return text.starts_with('#') || text.starts_with("//"); }

// Whether the text stops at a comma written between digits, as in "0,9".
bool decimal_comma_at(std::string_view text, std::size_t stop) {
  return stop > 0 && stop + 1 < text.size() && text[stop] == ',' && is_digit(text[stop - 1]) &&
         is_digit(text[stop + 1]);
}

// The number written with a decimal comma that ends at stop: from the start
// of the number read before it to the digits after the comma.
std::string_view comma_number(std::string_view text, std::size_t stop) {
  std::size_t from = stop;
  while (from > 0 && !is_space(text[from - 1])) {
    --from;
  }
  std::size_t to = stop + 1;
  while (to < text.size() && is_digit(text[to])) {
    ++to;
  }
  return text.substr(from, to - from);
}

// capacity 64-bit values, all 0. Taken zeroed from the system, so that pages
// no voice reaches are never touched: a short script costs no more than its
// voices.
class zeroed_buffer {
 public:
  zeroed_buffer() : data_(static_cast<std::int64_t*>(std::calloc(capacity, sizeof(std::int64_t)))) {
    if (data_ == nullptr) {
      throw std::bad_alloc();
    }
  }
  ~zeroed_buffer() { std::free(data_); }
  zeroed_buffer(const zeroed_buffer&) = delete;
  zeroed_buffer& operator=(const zeroed_buffer&) = delete;

  std::int64_t* data() { return data_; }
  std::int64_t& operator[](std::size_t i) { return data_[i]; }

 private:
  std::int64_t* data_;
};

class checker {
 public:
  check_report run(line_reader& in);

 private:
  void add(std::int64_t line, std::string message, severity level = severity::warning) {
    r_.findings.push_back({line, level, std::move(message)});
  }
  void read_line(std::int64_t line, std::string_view text, const line_class& l);
  void voice_line(std::int64_t line, int kind, const numbers& nums);
  void len_line(std::int64_t line, const numbers& nums);
  void voice_findings();
  void len_findings();
  void mix_findings();
  std::string region_message(const wrap_region& g) const;
  const std::string& suggestion_for(std::string_view name);

  check_report r_;
  // The exact mix of the buffer and one voice's values, kept between runs as
  // drumwav keeps its buffer; every run leaves both all 0. mix_end_ is one
  // past the last position of mix_ a voice has written.
  static zeroed_buffer mix_;
  static zeroed_buffer voice_;
  std::int64_t mix_end_ = 0;
  // The render the script's lines act on, as drumwav's do.
  synth::state_ptr render_ = synth::make_render_state();
  synth::exact_buffer target_{voice_.data()};
  std::vector<extent> extents_;       // one per voice call
  std::vector<std::uint64_t> noise_;  // the noise state as each voice call began
  std::vector<len_call> lens_;
  // Suggestions already worked out: a script tends to repeat its mistakes.
  std::unordered_map<std::string, std::string> hints_;
};

zeroed_buffer checker::mix_;
zeroed_buffer checker::voice_;

const std::string& checker::suggestion_for(std::string_view name) {
  constexpr std::size_t hints_kept = 4096;
  const std::string key(name);
  const auto found = hints_.find(key);
  if (found != hints_.end()) {
    return found->second;
  }
  if (hints_.size() >= hints_kept) {
    hints_.clear();
  }
  return hints_.emplace(key, suggestion(name)).first->second;
}

check_report checker::run(line_reader& in) {
  if (render_ == nullptr) {
    throw std::bad_alloc();
  }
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
    const line_class l = classify_line(text);
    if (l.what == line_class::kind::no_space) {
      std::string m = looks_like_comment(text) ? "drumwav has no comments, and this one holds no space: "
                                               : "no space on this line: ";
      m += "drumwav stops here with \"error : data missing\" and writes no file; nothing after it is read";
      if (text.find('\t') != std::string_view::npos) {
        m += " (a tab does not separate the name from the numbers)";
      }
      add(r_.lines, m, severity::error);
      r_.stopped = true;
      break;
    }
    read_line(r_.lines, text, l);
  }
  if (!r_.stopped && !r_.read_error) {
    r_.steps = render_->steps;
    voice_findings();
    len_findings();
    mix_findings();
  }
  std::fill_n(mix_.data(), mix_end_, 0);
  const auto by_line = [](const finding& a, const finding& b) {
    const auto key = [](const finding& f) {
      return f.line == 0 ? std::numeric_limits<std::int64_t>::max() : f.line;
    };
    return key(a) < key(b);
  };
  // Most reports are in line order already: the findings about the script's
  // lines come as they are read.
  if (!std::is_sorted(r_.findings.begin(), r_.findings.end(), by_line)) {
    std::stable_sort(r_.findings.begin(), r_.findings.end(), by_line);
  }
  return std::move(r_);
}

void checker::read_line(std::int64_t line, std::string_view text, const line_class& l) {
  using kind = line_class::kind;
  if (l.what == kind::empty) {
    return;
  }
  // Where reading stopped, and why, for a line with fewer than three numbers.
  const auto stopped_at = [&](const numbers& nums) {
    const std::string_view left = without_newline(l.rest.substr(nums.stop));
    const std::size_t column = l.name.size() + 1 + nums.stop + 1;
    std::string m = "reading stopped ";
    m += left.empty() ? "at the end of the line" : "at " + quoted(left, 20);
    m += " (column " + std::to_string(column) + ")";
    if (decimal_comma_at(l.rest, nums.stop)) {
      m += "; numbers use a point, not a comma";
    }
    return m;
  };
  if (l.what == kind::unknown_name) {
    if (l.name.empty()) {
      // A line of white space is as harmless as an empty one.
      if (std::all_of(text.begin(), text.end(), is_space)) {
        return;
      }
      add(line, "line skipped: it starts with a space, so its name is empty");
      return;
    }
    // The name is why drumwav skips the line; what else is wrong comes after.
    if (looks_like_comment(text)) {
      add(line, "line skipped: drumwav has no comments; it skips this line only because " + quoted(l.name) +
                    " is no command name");
      return;
    }
    const std::string& hint = suggestion_for(l.name);
    std::string m = "line skipped: unknown name " + quoted(l.name) + hint;
    if (l.name.find('\t') != std::string_view::npos) {
      m += " (a tab does not end the name)";
    }
    // drumwav does not read the numbers of such a line; the check finds them.
    const numbers found = read_numbers(l.rest, false);
    if (found.count < 3) {
      m += (hint.empty() ? "; besides, it has " : " Besides, it has ") + std::to_string(found.count) +
           " of the 3 numbers a command needs: " + stopped_at(found);
    }
    add(line, m);
    return;
  }
  if (l.what == kind::few_numbers) {
    add(line, "line skipped: " + quoted(l.name) + " needs 3 numbers, " + plural(l.nums.count, "was", "were") +
                  " read; " + stopped_at(l.nums));
    return;
  }
  const int kind_index = voice_index(l.name);
  const std::string_view extra = trimmed(without_newline(l.rest.substr(l.nums.stop)));
  if (kind_index >= 0 && decimal_comma_at(l.rest, l.nums.stop)) {
    add(line, "the amplitude " + quoted(comma_number(l.rest, l.nums.stop)) + " reads as " +
                  number(l.nums.v[2]) +
                  ": numbers use a point, not a comma, and the text from the comma on is ignored");
  } else if (!extra.empty()) {
    add(line, "text after the third number is ignored: " + quoted(extra, 20));
  }
  if (kind_index >= 0) {
    voice_line(line, kind_index, l.nums);
  } else {
    len_line(line, l.nums);
  }
}

void checker::voice_line(std::int64_t line, int kind, const numbers& nums) {
  const voice& v = voice_list[static_cast<std::size_t>(kind)];
  voice_call call;
  call.line = line;
  call.kind = kind;
  call.start_ms = nums.v[0];
  call.length_ms = nums.v[1];
  call.ampl = nums.v[2];
  call.start = ms_to_samples(nums.v[0]);
  call.length = ms_to_samples(nums.v[1]);
  call.clears = r_.len_lines;
  noise_.push_back(render_->noise);

  // The renderer acts on the line as drumwav would, into the exact target:
  // what it adds there are the voice's own values, nothing wrapped.
  target_.lo = capacity;
  target_.hi = 0;
  {
    const synth::exact_scope exact(*render_, target_);
    v.render(*render_, call.start, call.length, call.ampl);
  }
  extent e;
  for (std::int64_t pos = target_.lo; pos < target_.hi; ++pos) {
    const std::int64_t x = voice_[static_cast<std::size_t>(pos)];
    if (x == 0) {
      continue;
    }
    voice_[static_cast<std::size_t>(pos)] = 0;
    mix_[static_cast<std::size_t>(pos)] += x;
    e.first_sound = e.first_sound < 0 ? pos : e.first_sound;
    e.last_sound = pos;
  }
  mix_end_ = std::max(mix_end_, e.last_sound + 1);
  r_.calls.push_back(call);
  extents_.push_back(e);
}

void checker::len_line(std::int64_t line, const numbers& nums) {
  add_sample(*render_, len_name, nums.v[0], nums.v[1], nums.v[2]);
  std::fill_n(mix_.data(), std::min<std::int64_t>(render_->steps, mix_end_), 0);
  lens_.push_back({line, nums.v[0], ms_to_samples(nums.v[0])});
  ++r_.len_lines;
  r_.last_len_line = line;
}

void checker::voice_findings() {
  const std::int64_t out_end = r_.steps;
  for (std::size_t k = 0; k < r_.calls.size(); ++k) {
    voice_call& c = r_.calls[k];
    const extent& e = extents_[k];
    const voice& v = voice_list[static_cast<std::size_t>(c.kind)];
    const std::string what = std::string(v.name) + " at " + number(c.start_ms) + " ms";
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
      if (v.draws_noise) {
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
    // A part outside the buffer is cut only if it would have sounded.
    const auto sounds = [&](std::int64_t lo, std::int64_t hi) {
      return first_sound(v.kind, c.length, c.ampl, noise_[k], lo, hi) >= 0;
    };
    const std::string of_total = " of " + ms(c.length) + " ms";
    if (start < 0 && sounds(0, std::min(-start, end - start))) {
      add(c.line, what + " starts before the output: its first " + ms(-start).append(of_total) + " are cut");
    }
    const bool sounds_in_buffer_after_end = e.last_sound >= out_end;
    const bool sounds_beyond_buffer =
        !sounds_in_buffer_after_end && end > capacity && sounds(capacity - start, c.length);
    if (sounds_in_buffer_after_end || sounds_beyond_buffer) {
      const std::string cut = out_end == capacity
                                  ? what + " is cut by the end of the 10-second buffer: "
                                  : what + " is cut by the output's end at " + ms(out_end) + " ms: ";
      add(c.line, cut + ms(out_end - std::max<std::int64_t>(start, 0)).append(of_total) + " are heard");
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

std::string checker::region_message(const wrap_region& g) const {
  std::string m = g.samples == 1 ? "1 sample wraps around the 16-bit range at " + ms(g.first) + " ms"
                                 : std::to_string(g.samples) + " samples wrap around the 16-bit range from " +
                                       ms(g.first) + " to " + ms(g.last) + " ms";
  m += " (" + peak_level(g.peak) + "), ";
  m += g.lines.size() == 1 ? "in the voice of line " + list_lines(g.lines) + " alone"
                           : "where the voices of lines " + list_lines(g.lines) + " overlap";
  return m;
}

void checker::mix_findings() {
  const auto n = static_cast<std::size_t>(r_.steps);
  r_.mix.assign(mix_.data(), mix_.data() + n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t x = r_.mix[i];
    const std::int64_t magnitude = x < 0 ? -x : x;
    r_.peak = std::max(r_.peak, magnitude);
    if (x >= sample_min && x <= sample_max) {
      continue;
    }
    const auto pos = static_cast<std::int64_t>(i);
    if (r_.wrapped++ == 0) {
      r_.first_wrap = pos;
    }
    if (r_.regions.empty() || pos - r_.regions.back().last >= wrap_region_gap) {
      r_.regions.push_back({pos, pos, 0, 0, {}, 0});
    }
    wrap_region& g = r_.regions.back();
    g.last = pos;
    ++g.samples;
    g.peak = std::max(g.peak, magnitude);
  }
  // The heard voices that sound across each named region; the region's
  // finding goes on the line of the one that starts sounding first. (Each
  // region looks at every voice: the named ones only, so that a script with
  // many regions and many voices costs no more than ten passes.)
  const std::span named = std::span(r_.regions).first(std::min(r_.regions.size(), regions_named));
  for (wrap_region& g : named) {
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    for (std::size_t k = 0; k < r_.calls.size(); ++k) {
      const extent& e = extents_[k];
      if (!r_.calls[k].heard || e.first_sound > g.last || e.last_sound < g.first) {
        continue;
      }
      g.lines.push_back(r_.calls[k].line);
      if (e.first_sound < earliest) {
        earliest = e.first_sound;
        g.line = r_.calls[k].line;
      }
    }
  }
  for (const wrap_region& g : named) {
    add(g.line, region_message(g));
  }
  if (r_.regions.size() > regions_named) {
    const std::span rest = std::span(r_.regions).subspan(regions_named);
    std::int64_t samples = 0;
    for (const wrap_region& g : rest) {
      samples += g.samples;
    }
    add(0, plural(static_cast<std::int64_t>(rest.size()), "more region", "more regions") +
               " of wrapped samples from " + ms(rest.front().first) + " to " + ms(rest.back().last) +
               " ms are not listed (" + plural(samples, "sample", "samples") + ")");
  }
}

}  // namespace

int check_report::warnings() const {
  return static_cast<int>(std::count_if(findings.begin(), findings.end(),
                                        [](const finding& f) { return f.level == severity::warning; }));
}

int check_report::errors() const { return static_cast<int>(findings.size()) - warnings(); }

check_report check_script(line_reader& in) { return checker().run(in); }

check_report check_bytes(std::string_view script) {
  // The reader's line buffer is large: off the stack.
  const auto in = std::make_unique<line_reader>(
      std::span(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()));
  return check_script(*in);
}

}  // namespace check
