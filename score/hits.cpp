/*
 * Turns hits at exact times into the text of a drumwav script and gathers the conversion's
 * messages. A reader offers its hits to hit_list::add, which shifts them to the window's start and
 * keeps or counts them. order_hits then sorts and cuts the kept ones; it must run before hits_end
 * and script_text, which take lengths and order as they find them. Times stay 128-bit fractions
 * until ms_text picks a decimal and tests it by reading it back as drumwav would.
 */
#include "score/hits.h"

#include <algorithm>
#include <cmath>

#include "script/commands.h"
#include "script/lines.h"
#include "script/number_text.h"

namespace score {

std::string voice_choices() {
  std::string s;
  for (std::size_t k = 0; k < synth::all_voices.size(); ++k) {
    s += k == 0 ? "" : k + 1 == synth::all_voices.size() ? " or " : ", ";
    s += script::name_of(synth::all_voices[k]);
  }
  return s;
}

i128 floor_div(i128 a, i128 b) {
  const i128 q = a / b;
  // Division truncates toward zero, so an inexact negative quotient is one too high: -7 / 2 gives
  // -3, the floor is -4.
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

std::int64_t sample_floor(exact_ms t) {
  return static_cast<std::int64_t>(floor_div(t.num * samples_per_ms_num, t.den * samples_per_ms_den));
}

namespace {

// Whether drumwav reads text as a number that it maps to sample n.
bool maps_to(std::string_view text, std::int64_t n) {
  const script::numbers x = script::read_numbers(text);
  return x.count >= 1 && x.stop == text.size() && script::ms_to_samples(x.v[0]) == n;
}

// c / 10^digits in decimal, c >= 0.
std::string decimal(i128 c, int digits) {
  std::string s;
  do {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(c % 10)));
    c /= 10;
  } while (c != 0);
  if (digits > 0) {
    if (s.size() <= static_cast<std::size_t>(digits)) {
      s.insert(0, static_cast<std::size_t>(digits) + 1 - s.size(), '0');
    }
    s.insert(s.size() - static_cast<std::size_t>(digits), 1, '.');
  }
  return s;
}

// The single-precision value nearest n / samples_per_ms and its neighbours,
// for the rare n that no short decimal at or above its exact time reaches.
std::string nearest_single(std::int64_t n) {
  float f = static_cast<float>(static_cast<double>(n) / synth::samples_per_ms);
  // Walk to the first single whose product truncates to n or more...
  for (int k = 0; k < 256 && script::ms_to_samples(f) >= n && f > 0; ++k) {
    f = std::nextafter(f, 0.0F);
  }
  // Then climbs, trying each single in turn; 512 tries outnumber the 256 steps down, so the
  // starting value is passed again on the way.
  for (int k = 0; k < 512; ++k) {
    std::string s = script::shortest_text(f);
    if (maps_to(s, n)) {
      return s;
    }
    f = std::nextafter(f, 1e30F);
  }
  return std::to_string(static_cast<double>(n) / synth::samples_per_ms);  // unreachable for n in range
}

}  // namespace

std::string ms_text(exact_ms t) {
  const std::int64_t n = sample_floor(t);
  i128 scale = 1;
  // Seven decimals resolve far finer than one sample (1/44.1 ms).
  for (int digits = 0; digits <= 7; ++digits, scale *= 10) {
    // Rounded up, since a decimal below t may fall into the sample before. For t = 1/3 ms, sample
    // 14 at 44.1 per ms: 1 gives 44, 0.4 gives 17, 0.34 gives 14 and is returned.
    const i128 c = -floor_div(-t.num * scale, t.den);  // ceil(t * 10^digits)
    std::string s = decimal(c, digits);
    if (maps_to(s, n)) {
      return s;
    }
  }
  return nearest_single(n);
}

std::string samples_text(std::int64_t n) {
  return ms_text({static_cast<i128>(n) * samples_per_ms_den, samples_per_ms_num});
}

std::optional<std::int64_t> parse_milli(std::string_view s, std::size_t* used) {
  std::size_t i = 0;
  std::int64_t v = 0;
  std::size_t digits = 0;
  while (i < s.size() && script::is_digit(s[i])) {
    // Tested before each digit, so that neither the next digit nor the factor 1000 below can
    // overflow 64 bits.
    if (v > 1'000'000'000'000) {
      return std::nullopt;
    }
    v = v * 10 + (s[i] - '0');
    ++i;
    ++digits;
  }
  v *= 1000;
  if (i < s.size() && s[i] == '.') {
    ++i;
    std::int64_t scale = 100;
    while (i < s.size() && script::is_digit(s[i])) {
      // scale runs 100, 10, 1, 0: "92.5" adds 5 * 100 to 92000, and a fourth decimal fails even if
      // it is 0.
      if (scale == 0) {
        return std::nullopt;  // more than three decimals
      }
      v += (s[i] - '0') * scale;
      scale /= 10;
      ++i;
      ++digits;
    }
  }
  if (digits == 0) {
    return std::nullopt;
  }
  // Text after the number is no failure: "90x" gives 90000 and length 2, so a caller that wants
  // all of s compares lengths, as set_bpm does.
  if (used != nullptr) {
    *used = i;
  }
  return v;
}

std::string diagnostics::line_place(std::int64_t line) {
  std::string s(1, ':');
  s += std::to_string(line);
  return s;
}

std::string diagnostics::byte_place(std::uint64_t at) {
  std::string s(": byte ");
  s += std::to_string(at);
  return s;
}

namespace {

// The length of the valid UTF-8 sequence at the start of s (no overlong
// forms, no surrogates, at most U+10FFFF), or 0.
std::size_t utf8_length(std::string_view s) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(0);
  std::size_t n = 0;
  unsigned lo = 0x80;
  unsigned hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    // The second byte's range settles what the lead byte cannot: E0 below A0 and F0 below 90 would
    // be overlong, ED above 9F a surrogate, F4 above 8F beyond U+10FFFF.
    lo = c == 0xE0 ? 0xA0 : 0x80;
    hi = c == 0xED ? 0x9F : 0xBF;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    lo = c == 0xF0 ? 0x90 : 0x80;
    hi = c == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (s.size() < n || b(1) < lo || b(1) > hi) {
    return 0;
  }
  for (std::size_t k = 2; k < n; ++k) {
    if (b(k) < 0x80 || b(k) > 0xBF) {
      return 0;
    }
  }
  return n;
}

}  // namespace

std::string escaped(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const std::size_t n = c >= 0x80 ? utf8_length(s.substr(i)) : 0;
    if (n > 0) {
      out.append(s.substr(i, n));
      i += n;
      continue;
    }
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      constexpr std::string_view digits = "0123456789ABCDEF";
      out += "\\x";
      out += digits[c >> 4U];
      out += digits[c & 0xFU];
    }
    // Skips one byte, not a whole broken sequence, so a valid character inside it still shows:
    // bytes E2 41 give \xE2A.
    ++i;
  }
  return out;
}

void diagnostics::add(const std::string& where, std::string_view level, std::string_view m) {
  if (level == "error") {
    failed_ = true;
  } else if (messages_++ >= max_messages) {
    // messages_ is already raised here: the 1001st warning or note adds this line once, and later
    // ones are dropped in silence.
    if (messages_ == max_messages + 1) {
      text_ += escaped(file_) + ": note: more than " + std::to_string(max_messages) +
               " warnings and notes; the rest are not shown\n";
    }
    return;
  }
  text_ += escaped(file_);
  text_ += where;
  text_ += ": ";
  text_ += level;
  text_ += ": ";
  text_ += escaped(m);
  text_ += '\n';
}

// The denominators are multiplied, not reduced: t = 5/2 ms with start_milli_ 1500 gives 2000/2000,
// 1 ms. A time before the start is negative.
exact_ms hit_list::relative(exact_ms t) const {
  // t - start_milli / 1000
  return {t.num * 1000 - static_cast<i128>(start_milli_) * t.den, t.den * 1000};
}

bool hit_list::beyond(exact_ms t) const {
  const exact_ms r = relative(t);
  // Multiplied across rather than divided, so nothing rounds and a time exactly at the end is
  // beyond.
  return r.num >= static_cast<i128>(window_ms) * r.den;
}

bool hit_list::add(exact_ms t, voice v, double ampl, std::int64_t length, std::uint8_t part) {
  const exact_ms r = relative(t);
  if (r.num < 0 || r.num >= static_cast<i128>(window_ms) * r.den) {
    // Counted even when the list is full, as such a hit needs no room.
    ++outside_;
    return !full_;
  }
  if (full_) {
    return false;
  }
  if (hits_.size() >= max_hits) {
    full_ = true;
    diag_.error("more than " + std::to_string(max_hits) +
                " hits fall in the 10-second window; choose a later window with --start or thin the input");
    return false;
  }
  hits_.push_back({r, sample_floor(r), length, ampl, v, part, order_++});
  return true;
}

void order_hits(std::vector<placed_hit>& hits) {
  std::sort(hits.begin(), hits.end(), [](const placed_hit& a, const placed_hit& b) {
    if (a.start != b.start) {
      return a.start < b.start;
    }
    if (a.v != b.v) {
      return a.v < b.v;
    }
    // Input order is unique, so the result is fixed although std::sort is not stable.
    return a.order < b.order;
  });
  // Open hats of each part still sounding, waiting for the next hi-hat hit.
  // In sorted order they all start on one sample: a later hi-hat hit cuts
  // them all at once, so every hit is added and cut at most once.
  constexpr std::size_t parts = 256;
  std::vector<std::vector<std::size_t>> open(parts);
  for (std::size_t k = 0; k < hits.size(); ++k) {
    const placed_hit& h = hits[k];
    if (h.v != voice::hhc && h.v != voice::hho) {
      continue;
    }
    std::vector<std::size_t>& waiting = open[h.part];
    // Strictly later, so hats on one sample do not cut each other to length 0. An open hat at 1000
    // lasting 5000 is cut to 2000 by a hat at 3000.
    if (!waiting.empty() && hits[waiting.front()].start < h.start) {
      for (const std::size_t w : waiting) {
        hits[w].length = std::min(hits[w].length, h.start - hits[w].start);
      }
      waiting.clear();
    }
    if (h.v == voice::hho) {
      waiting.push_back(k);
    }
  }
}

std::int64_t hits_end(const std::vector<placed_hit>& hits) {
  std::int64_t end = 0;
  for (const placed_hit& h : hits) {
    end = std::max(end, h.start + h.length);
  }
  return std::min(end, window_samples);
}

std::string script_text(const std::vector<placed_hit>& hits, std::int64_t len_samples, double gain) {
  std::string out = "len " + samples_text(len_samples) + " 0 0\n";
  for (const placed_hit& h : hits) {
    out += script::name_of(h.v);
    out += ' ';
    out += ms_text(h.at);
    out += ' ';
    out += samples_text(h.length);
    out += ' ';
    // set_gain in score/import.cpp repeats this product and cast; if they differed, the gain
    // search would measure other amplitudes than the script holds.
    out += script::shortest_text(static_cast<float>(h.ampl * gain));
    out += '\n';
  }
  return out;
}

std::string scaled_milli(std::int64_t milli) {
  std::string s = std::to_string(milli / 1000);
  if (milli % 1000 != 0) {
    // Adding 1000 keeps leading zeros: 4050 leaves 50, which becomes "1050", "050", then "05", for
    // "4.05".
    std::string f = std::to_string(1000 + milli % 1000).substr(1);
    while (f.back() == '0') {
      f.pop_back();
    }
    s += "." + f;
  }
  return s;
}

}  // namespace score
