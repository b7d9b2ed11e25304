#include "script_gen.h"

#include <cstdio>
#include <vector>

namespace testing_support {

namespace {

// A number in one of the forms the reader accepts.
std::string number_text(script_rng& rng, double v) {
  char buf[64];
  switch (rng.below(8)) {
    case 0:
      std::snprintf(buf, sizeof buf, "%.0f", v);
      break;
    case 1:
      std::snprintf(buf, sizeof buf, "%.3f", v);
      break;
    case 2:
      std::snprintf(buf, sizeof buf, "%e", v);  // 1.234560e+02
      break;
    case 3:
      std::snprintf(buf, sizeof buf, "%+.2E", v);  // +1.23E+02
      break;
    case 4:
      std::snprintf(buf, sizeof buf, "%s%07.2f", v >= 0 ? "" : "-", v >= 0 ? v : -v);  // leading zeros
      break;
    case 5:
      // ".5" and "5." forms.
      if (v > -1 && v < 1 && v >= 0) {
        std::snprintf(buf, sizeof buf, ".%03d", static_cast<int>(v * 1000));
      } else {
        std::snprintf(buf, sizeof buf, "%.0f.", v);
      }
      break;
    default:
      std::snprintf(buf, sizeof buf, "%g", v);
      break;
  }
  return buf;
}

// Lengths already used in this script: reusing them exercises the tables.
double pick_duration(script_rng& rng, std::vector<double>& used, const script_shape& shape) {
  if (!used.empty() && rng.chance(40)) {
    return used[rng.below(static_cast<std::uint32_t>(used.size()))];
  }
  double d = 0;
  switch (rng.below(10)) {
    case 0:
      d = rng.uniform(-50, 0.5);  // nothing rendered, or under one sample
      break;
    case 1:
      d = rng.uniform(0, 2);  // a few samples: the open hi-hat's short splits
      break;
    case 2:
      d = shape.long_run ? rng.uniform(2000, 30000) : rng.uniform(1000, 3000);
      break;
    case 3:
      d = static_cast<double>(10 * rng.below(100));  // multiples of 10 ms
      break;
    default:
      d = rng.uniform(5, 400);
      break;
  }
  used.push_back(d);
  return d;
}

double pick_start(script_rng& rng) {
  switch (rng.below(10)) {
    case 0:
      return rng.uniform(-3000, 0);  // before the buffer, partly or wholly
    case 1:
      return rng.uniform(9500, 12000);  // across or beyond its end
    case 2:
      return rng.chance(50) ? -1e9 : 5e8;  // far outside
    default:
      return rng.uniform(0, 10000);
  }
}

double pick_ampl(script_rng& rng) {
  switch (rng.below(12)) {
    case 0:
      return rng.uniform(2.5, 12);  // drums wrap
    case 1:
      return rng.uniform(1.02, 300);  // hi-hats leave 16 bits
    case 2: {
      const double extremes[] = {0, -0.0, 1e-6, 70000, -1e5, 3e38, 1e30};
      return extremes[rng.below(7)];
    }
    case 3:
      return rng.uniform(-1.5, 0);
    default:
      return rng.uniform(0, 1.2);
  }
}

}  // namespace

std::string make_script(std::uint64_t seed, const script_shape& shape) {
  script_rng rng(seed);
  const char* voice_names[] = {"s_bd", "s_sd", "s_hhc", "s_hho"};
  std::vector<double> durations;
  std::string s;
  const std::uint32_t lines = 2 + rng.below(12);
  const bool crlf = rng.chance(25);
  for (std::uint32_t j = 0; j < lines; ++j) {
    std::string line;
    const std::uint32_t what = rng.below(20);
    if (what < 3) {
      const double len_ms = rng.chance(10) ? rng.uniform(-100, 12000) : rng.uniform(0, 10000);
      line = "len " + number_text(rng, len_ms) + " 0 0";
    } else if (what == 3) {
      const char* skipped[] = {"S_BD 0 100 1",   "s_bd 0 100",     "x 1 2 3", " 0 100 1",
                               "s_sd inf 100 1", "s_hhc 0x10 5 1", "",        "s_bd"};
      line = skipped[rng.below(rng.chance(3) ? 8 : 7)];  // rarely a line that stops the run
    } else {
      line = voice_names[rng.below(4)];
      line += ' ';
      const char* separators[] = {" ", "  ", "\t", " \t "};
      line += number_text(rng, pick_start(rng));
      line += separators[rng.below(4)];
      line += number_text(rng, pick_duration(rng, durations, shape));
      line += separators[rng.below(4)];
      line += number_text(rng, pick_ampl(rng));
      if (rng.chance(5)) {
        line += " trailing words";
      }
    }
    s += line;
    s += crlf ? "\r\n" : "\n";
  }
  if (rng.chance(3)) {
    s += '\x1a';  // Ctrl-Z ends the input
    s += "s_bd 0 100 1\n";
  }
  return s;
}

}  // namespace testing_support
