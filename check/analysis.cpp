// Reading and rendering a script for drumwav-check, and the findings about
// its lines, its voices, its length and its mix.
//
// What the checker keeps does not grow with the script beyond what it
// reports: the voices that a later "len" clears are logged in a couple of
// bytes each (check/call_log.h), and of the voices since the last "len" it
// keeps their findings, the grid's onsets and an index of where they sound
// (check/overlaps.h), never the calls themselves.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "check/call_log.h"
#include "check/check.h"
#include "check/exact_mix.h"
#include "check/heard.h"
#include "check/overlaps.h"
#include "check/suggest.h"
#include "check/values.h"
#include "check/wording.h"
#include "script/commands.h"
#include "synth/bit_cast.h"
#include "synth/constants.h"

namespace check {

namespace {

using namespace wording;
using severity = finding::severity;

constexpr std::int64_t capacity = synth::capacity;
using synth::sample_max;
using synth::sample_min;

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

// The message of a voice that is not heard.
std::string not_heard(const script::command& v, float start_ms) {
  return std::string(v.name) + " at " + number(start_ms) + " ms is not heard: ";
}

class checker {
 public:
  checker(const call_observer& each_call, bool keep_mix) : each_call_(each_call), keep_mix_(keep_mix) {}
  check_report run(line_reader& in);

 private:
  // Each takes a finding's code (check/codes.h) by its text alone, so that
  // the meanings stay out of the program.
  void add(std::int64_t line, std::string_view code, std::string message,
           severity level = severity::warning) {
    r_.findings.push_back({line, level, code, std::move(message)});
  }
  void settle(std::int64_t line, std::string_view code, std::string message) {
    settled_.push_back({line, severity::warning, code, std::move(message)});
  }
  void tentative(std::int64_t line, std::string_view code, std::string message) {
    tentative_.push_back({line, severity::warning, code, std::move(message)});
  }

  // Reading.
  void read_all(line_reader& in);
  bool stops_here(std::string_view text, const line_class& l);
  void read_line(std::int64_t line, std::string_view text, const line_class& l);
  void skipped_name(std::int64_t line, std::string_view text, const line_class& l);
  void text_after_numbers(std::int64_t line, const script::command* c, const line_class& l);
  const std::string& suggestion_for(std::string_view name);

  // Voices.
  void voice_line(std::int64_t line, const script::command& v, const numbers& nums);
  extent mix_voice(const voice_call& c);
  void judge_voice(const voice_call& c, const extent& e, std::uint64_t noise);
  void judge_heard_voice(const voice_call& c, const extent& e, std::uint64_t noise);
  void note_heard(const voice_call& c, const extent& e);

  // Lengths.
  void len_line(std::int64_t line, const numbers& nums);
  void start_segment();
  void len_finding(const len_call& l, bool last);

  // After the last line.
  void finish();
  void cleared_findings();
  void mix_findings();
  void find_regions();
  std::string region_message(const wrap_region& g) const;
  void sort_findings();

  const call_observer& each_call_;
  const bool keep_mix_;  // whether the report holds the exact mix
  check_report r_;
  exact_render render_;
  // The exact mix of the buffer, for this run. mix_end_ is one past the last
  // position of mix_ a voice has written.
  zeroed_buffer mix_;
  std::int64_t mix_end_ = 0;

  // Findings decided as the lines are read but reported only if the run
  // reaches the end (a line that stops the renderer leaves only the
  // findings about the lines read).
  std::vector<finding> settled_;
  // Findings about the voices since the last "len", as they stand if no
  // other "len" follows; the next "len" drops them.
  std::vector<finding> tentative_;
  call_log log_;                      // the voices a later "len" may clear
  std::optional<len_call> last_len_;  // the latest "len", whose finding waits for the next one
  // Since the last "len": where the heard voices sound, and the grid's
  // onsets (index into r_.calls by voice and start time).
  overlap_index overlaps_;
  std::map<std::pair<synth::voice, std::uint32_t>, std::size_t> onsets_;
  // Suggestions already worked out: a script tends to repeat its mistakes.
  std::unordered_map<std::string, std::string> hints_;
};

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
  read_all(in);
  if (!r_.stopped && !r_.read_error) {
    finish();
  }
  std::fill_n(mix_.data(), mix_end_, 0);
  sort_findings();
  return std::move(r_);
}

// --- Reading -----------------------------------------------------------------

void checker::read_all(line_reader& in) {
  std::int64_t cut_line = 0;  // the line that the previous one cut short, if any
  for (;;) {
    const line_reader::status s = in.next();
    if (s == line_reader::status::error) {
      r_.read_error = true;
      r_.read_errno = errno;
      return;
    }
    if (s == line_reader::status::end) {
      if (in.bytes_after_ctrl_z()) {
        add(in.ctrl_z_line(), codes::ctrl_z.code,
            "a Ctrl-Z byte (code 26) ends the input here: drumwav reads nothing after it");
      }
      return;
    }
    r_.lines = in.line_number();
    const std::string_view text = in.text();
    if (in.has_nul()) {
      add(r_.lines, codes::nul_byte.code,
          "a NUL byte (code 0) hides the rest of this line: drumwav reads only the text before it");
    }
    if (cut_line > 0) {
      add(r_.lines, codes::long_line.code,
          "this is the rest of line " + std::to_string(cut_line) + ", longer than " +
              std::to_string(line_reader::max_line) + " characters: drumwav reads it as a line of its own");
    }
    // A full line buffer without a newline: the line goes on in the next one.
    cut_line = text.size() == line_reader::max_line && text.back() != '\n' ? r_.lines : 0;
    const line_class l = classify_line(text);
    if (stops_here(text, l)) {
      return;
    }
    read_line(r_.lines, text, l);
  }
}

// A line without a space: drumwav stops reading there.
bool checker::stops_here(std::string_view text, const line_class& l) {
  if (l.what != line_class::kind::no_space) {
    return false;
  }
  std::string m = looks_like_comment(text) ? "drumwav has no comments, and this one holds no space: "
                                           : "no space on this line: ";
  m += "drumwav stops here with \"error : data missing\" and writes no file; nothing after it is read";
  if (text.find('\t') != std::string_view::npos) {
    m += " (a tab does not separate the name from the numbers)";
  }
  add(r_.lines, codes::data_missing.code, m, severity::error);
  r_.stopped = true;
  return true;
}

// Where reading stopped, and why, for a line with fewer than three numbers.
std::string stopped_at(const line_class& l, const numbers& nums) {
  const std::string_view left = without_newline(l.rest.substr(nums.stop));
  const std::size_t column = l.name.size() + 1 + nums.stop + 1;
  std::string m = "reading stopped ";
  m += left.empty() ? "at the end of the line" : "at " + quoted(left, 20);
  m += " (column " + std::to_string(column) + ")";
  if (decimal_comma_at(l.rest, nums.stop)) {
    m += "; numbers use a point, not a comma";
  }
  return m;
}

void checker::read_line(std::int64_t line, std::string_view text, const line_class& l) {
  using kind = line_class::kind;
  if (l.what == kind::empty) {
    return;
  }
  if (l.what == kind::unknown_name) {
    skipped_name(line, text, l);
    return;
  }
  if (l.what == kind::few_numbers) {
    add(line, codes::few_numbers.code,
        "line skipped: " + quoted(l.name) + " needs 3 numbers, " + plural(l.nums.count, "was", "were") +
            " read; " + stopped_at(l, l.nums));
    return;
  }
  const script::command* c = script::find_command(l.name);
  text_after_numbers(line, c, l);
  if (c != nullptr) {
    voice_line(line, *c, l.nums);
  } else {
    len_line(line, l.nums);
  }
}

// A line drumwav skips for its name.
void checker::skipped_name(std::int64_t line, std::string_view text, const line_class& l) {
  if (l.name.empty()) {
    // A line of white space is as harmless as an empty one.
    if (!std::all_of(text.begin(), text.end(), is_space)) {
      add(line, codes::empty_name.code, "line skipped: it starts with a space, so its name is empty");
    }
    return;
  }
  // The name is why drumwav skips the line; what else is wrong comes after.
  if (looks_like_comment(text)) {
    add(line, codes::comment.code,
        "line skipped: drumwav has no comments; it skips this line only because " + quoted(l.name) +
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
         " of the 3 numbers a command needs: " + stopped_at(l, found);
  }
  add(line, codes::unknown_name.code, m);
}

// What a command line holds after its three numbers, which drumwav ignores.
void checker::text_after_numbers(std::int64_t line, const script::command* c, const line_class& l) {
  const std::string_view extra = trimmed(without_newline(l.rest.substr(l.nums.stop)));
  if (c != nullptr && decimal_comma_at(l.rest, l.nums.stop)) {
    add(line, codes::decimal_comma.code,
        "the amplitude " + quoted(comma_number(l.rest, l.nums.stop)) + " reads as " + number(l.nums.v[2]) +
            ": numbers use a point, not a comma, and the text from the comma on is ignored");
  } else if (!extra.empty()) {
    add(line, codes::trailing_text.code, "text after the third number is ignored: " + quoted(extra, 20));
  }
}

// --- Voices ------------------------------------------------------------------

void checker::voice_line(std::int64_t line, const script::command& v, const numbers& nums) {
  voice_call call;
  call.hit = {v.voice, ms_to_samples(nums.v[0]), ms_to_samples(nums.v[1]), nums.v[2], line};
  call.start_ms = nums.v[0];
  call.length_ms = nums.v[1];
  call.clears = r_.len_lines;
  ++r_.voice_lines;
  if (each_call_) {
    each_call_(call);
  }
  const std::uint64_t noise = render_.noise();
  const extent e = mix_voice(call);
  if (call.hit.length <= 0) {
    settle(line, codes::no_samples.code,
           not_heard(v, call.start_ms) + "a duration of " + number(call.length_ms) + " ms gives no samples");
    return;
  }
  log_.add(call);
  judge_voice(call, e, noise);
}

// The renderer acts on the line as drumwav would, into the exact target:
// what it adds there are the voice's own values, nothing wrapped. They are
// added into the mix; returns where they are not 0.
extent checker::mix_voice(const voice_call& c) {
  const exact_render::range written = render_.render(c.hit.voice, c.hit.start, c.hit.length, c.hit.ampl);
  std::int64_t* values = render_.values();
  std::int64_t* mix = mix_.data();
  std::int64_t first = written.lo;
  while (first < written.hi && values[first] == 0) {
    ++first;
  }
  if (first >= written.hi) {
    return {};
  }
  std::int64_t last = written.hi - 1;
  while (values[last] == 0) {
    --last;
  }
  for (std::int64_t pos = first; pos <= last; ++pos) {
    mix[pos] += values[pos];
    values[pos] = 0;
  }
  mix_end_ = std::max(mix_end_, last + 1);
  return {first, last};
}

// The findings about a voice of the latest segment, as they stand if no
// other "len" follows.
void checker::judge_voice(const voice_call& c, const extent& e, std::uint64_t noise) {
  if (r_.len_lines == 0) {
    return;  // one finding for the whole file says why, unless a "len" follows
  }
  const script::command& v = script::commands[c.hit.voice];
  const std::int64_t out_end = render_.steps();
  const std::int64_t start = c.hit.start;
  const std::int64_t end = start + c.hit.length;  // one past its last sample
  const std::int64_t line = c.hit.line;
  switch (reach_of(c.hit, e.first_sound, render_.steps())) {
    case reach::heard:
      judge_heard_voice(c, e, noise);
      return;
    case reach::no_samples:
      return;  // settled as it was read
    case reach::outside:
      if (start >= capacity) {
        tentative(line, codes::beyond_buffer.code,
                  not_heard(v, c.start_ms) + "it starts beyond the 10-second buffer");
      } else if (start >= out_end) {
        tentative(
            line, codes::after_end.code,
            not_heard(v, c.start_ms) + "it starts at or after the output's end at " + ms(out_end) + " ms");
      } else {
        tentative(line, codes::before_start.code,
                  not_heard(v, c.start_ms) + "it ends at " + ms(end) + " ms, before the output begins");
      }
      return;
    case reach::silent: {
      std::string m = not_heard(v, c.start_ms) + "every value it adds inside the output is 0";
      if (c.hit.ampl == 0) {
        m += " (amplitude 0)";
      }
      tentative(line, codes::silent.code, m);
      return;
    }
  }
}

// A heard voice: is a part of it that would have sounded cut off?
void checker::judge_heard_voice(const voice_call& c, const extent& e, std::uint64_t noise) {
  note_heard(c, e);
  const script::command& v = script::commands[c.hit.voice];
  const std::int64_t out_end = render_.steps();
  const std::int64_t start = c.hit.start;
  const std::int64_t length = c.hit.length;
  const std::int64_t end = start + length;
  const std::int64_t line = c.hit.line;
  const std::string what = std::string(v.name) + " at " + number(c.start_ms) + " ms";
  // A part outside the buffer is cut only if it would have sounded.
  const auto sounds = [&](std::int64_t lo, std::int64_t hi) {
    return first_sound(render_.caches(), v.voice, c.hit.length, c.hit.ampl, noise, lo, hi) >= 0;
  };
  const std::string of_total = " of " + ms(length) + " ms";
  if (start < 0 && sounds(0, std::min(-start, end - start))) {
    tentative(line, codes::cut_at_start.code,
              what + " starts before the output: its first " + ms(-start).append(of_total) + " are cut");
  }
  const bool sounds_in_buffer_after_end = e.last_sound >= out_end;
  const bool sounds_beyond_buffer =
      !sounds_in_buffer_after_end && end > capacity && sounds(capacity - start, length);
  if (sounds_in_buffer_after_end || sounds_beyond_buffer) {
    const std::string cut = out_end == capacity
                                ? what + " is cut by the end of the 10-second buffer: "
                                : what + " is cut by the output's end at " + ms(out_end) + " ms: ";
    tentative(line, codes::cut_at_end.code,
              cut + ms(out_end - std::max<std::int64_t>(start, 0)).append(of_total) + " are heard");
  }
}

// What the summary, the grid and the wrapped regions' findings need of a
// heard voice.
void checker::note_heard(const voice_call& c, const extent& e) {
  ++r_.heard_per_voice[c.hit.voice];
  overlaps_.add(e.first_sound, e.last_sound, c.hit.line, render_.steps());
  // The grid draws the loudest of the voices of one voice that start at one
  // time (a NaN amplitude draws nothing, whichever comes first).
  const std::pair key(c.hit.voice, synth::bit_cast<std::uint32_t>(c.start_ms));
  const auto [at, added] = onsets_.emplace(key, r_.calls.size());
  if (added) {
    r_.calls.push_back(c);
    r_.calls.back().heard = true;
    return;
  }
  voice_call& kept = r_.calls[at->second];
  if (std::fabs(kept.hit.ampl) < std::fabs(c.hit.ampl) || std::isnan(kept.hit.ampl)) {
    kept = c;
    kept.heard = true;
  }
}

// --- Lengths -----------------------------------------------------------------

void checker::len_line(std::int64_t line, const numbers& nums) {
  render_.len(nums.v[0]);
  std::fill_n(mix_.data(), std::min<std::int64_t>(render_.steps(), mix_end_), 0);
  if (last_len_) {
    len_finding(*last_len_, false);
  }
  last_len_ = len_call{line, nums.v[0], ms_to_samples(nums.v[0])};
  ++r_.len_lines;
  r_.last_len_line = line;
  start_segment();
}

// Every voice so far is cleared by this "len", or lies outside the output:
// what was found about them as heard voices no longer holds.
void checker::start_segment() {
  log_.cleared_up_to_here();
  tentative_.clear();
  overlaps_.clear();
  onsets_.clear();
  r_.calls.clear();
  r_.heard_per_voice = {};
}

void checker::len_finding(const len_call& l, bool last) {
  const std::string what = "\"len\" of " + number(l.length_ms) + " ms";
  if (l.samples > capacity) {
    settle(l.line, codes::len_clamped.code,
           what + " is more than the 10-second buffer holds; the output is clamped to 10000 ms");
  } else if (l.samples < 0) {
    settle(l.line, codes::len_negative.code,
           what + " is negative and counts as 0" + (last ? ": the file will hold no samples" : ""));
  } else if (last && l.samples == 0) {
    settle(l.line, codes::len_zero.code, what + " is the last one and gives the file no samples");
  }
}

// --- After the last line -----------------------------------------------------

void checker::finish() {
  r_.steps = render_.steps();
  cleared_findings();
  if (last_len_) {
    len_finding(*last_len_, true);
  } else {
    std::string m = "no \"len\" line: the file will hold no samples";
    if (r_.voice_lines > 0) {
      m += "; " + plural(r_.voice_lines, "voice is", "voices are") + " not heard";
    }
    settle(0, codes::no_len.code, m);
  }
  r_.findings.insert(r_.findings.end(), std::make_move_iterator(settled_.begin()),
                     std::make_move_iterator(settled_.end()));
  r_.findings.insert(r_.findings.end(), std::make_move_iterator(tentative_.begin()),
                     std::make_move_iterator(tentative_.end()));
  mix_findings();
}

// The voices before the last "len": it clears the part of them inside the
// output; their other parts lie outside it.
void checker::cleared_findings() {
  const std::int64_t out_end = r_.steps;
  const std::string by_len = "the \"len\" on line " + std::to_string(r_.last_len_line) + " clears it";
  log_.for_each_cleared([&](const voice_call& c) {
    const script::command& v = script::commands[c.hit.voice];
    const std::int64_t start = c.hit.start;
    const std::int64_t end = start + c.hit.length;
    std::string m = not_heard(v, c.start_ms);
    std::string_view code = codes::cleared.code;
    if (start < out_end && end > 0) {
      m += by_len;
      if (v.draws_noise) {
        m += " (its noise draws still change the voices after it)";
      }
    } else if (start >= capacity) {
      m += "it starts beyond the 10-second buffer";
      code = codes::beyond_buffer.code;
    } else if (start >= out_end) {
      m += "it starts at or after the output's end at " + ms(out_end) + " ms";
      code = codes::after_end.code;
    } else {
      m += "it ends at " + ms(end) + " ms, before the output begins";
      code = codes::before_start.code;
    }
    settle(c.hit.line, code, std::move(m));
  });
}

std::string checker::region_message(const wrap_region& g) const {
  std::string m = g.samples == 1 ? "1 sample wraps around the 16-bit range at " + ms(g.first) + " ms"
                                 : std::to_string(g.samples) + " samples wrap around the 16-bit range from " +
                                       ms(g.first) + " to " + ms(g.last) + " ms";
  m += " (" + peak_level(g.peak) + "), ";
  m += g.lines.size() == 1 && g.more_lines == 0
           ? "in the voice of line " + list_lines(g.lines) + " alone"
           : "where the voices of lines " + list_lines(g.lines, g.more_lines) + " overlap";
  return m;
}

// The output's samples, its peak, and the regions of wrapped samples.
void checker::find_regions() {
  const auto n = static_cast<std::size_t>(r_.steps);
  const std::int64_t* mix = mix_.data();
  if (keep_mix_) {
    r_.mix.assign(mix, mix + n);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t x = mix[i];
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
      r_.regions.push_back({pos, pos, 0, 0, {}, 0, 0});
    }
    wrap_region& g = r_.regions.back();
    g.last = pos;
    ++g.samples;
    g.peak = std::max(g.peak, magnitude);
  }
}

void checker::mix_findings() {
  find_regions();
  // The heard voices that sound across each named region; the region's
  // finding goes on the line of the one that starts sounding first.
  const std::span named = std::span(r_.regions).first(std::min(r_.regions.size(), regions_named));
  std::vector<std::pair<std::int64_t, std::int64_t>> stretches;
  for (const wrap_region& g : named) {
    stretches.emplace_back(g.first, g.last);
  }
  std::vector<overlap_index::across> sounding = overlaps_.sounding_across(stretches);
  for (std::size_t k = 0; k < named.size(); ++k) {
    wrap_region& g = named[k];
    overlap_index::across& a = sounding[k];
    g.lines = std::move(a.lines);
    g.more_lines = a.more;
    g.line = a.line;
    add(g.line, codes::wraps.code, region_message(g));
  }
  if (r_.regions.size() > regions_named) {
    const std::span rest = std::span(r_.regions).subspan(regions_named);
    std::int64_t samples = 0;
    for (const wrap_region& g : rest) {
      samples += g.samples;
    }
    add(0, codes::more_wraps.code,
        plural(static_cast<std::int64_t>(rest.size()), "more region", "more regions") +
            " of wrapped samples from " + ms(rest.front().first) + " to " + ms(rest.back().last) +
            " ms are not listed (" + plural(samples, "sample", "samples") + ")");
  }
}

// In line order, whole-file findings last; findings of one line in the
// order they were found.
void checker::sort_findings() {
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
}

}  // namespace

int check_report::warnings() const {
  return static_cast<int>(std::count_if(findings.begin(), findings.end(),
                                        [](const finding& f) { return f.level == severity::warning; }));
}

int check_report::errors() const { return static_cast<int>(findings.size()) - warnings(); }

check_report check_script(line_reader& in, const call_observer& each_call, bool keep_mix) {
  return checker(each_call, keep_mix).run(in);
}

check_report check_bytes(std::string_view script, bool keep_mix) {
  // The reader's line buffer is large: off the stack.
  const auto in = std::make_unique<line_reader>(
      std::span(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()));
  return check_script(*in, {}, keep_mix);
}

}  // namespace check
