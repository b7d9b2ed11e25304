// Writes the differential tests' random scripts with what the drumwav
// executable makes of each, for the tests of the WebAssembly build:
//
//   drumwav_web_corpus DIR FIRST_SEED COUNT [--long]
//
// For each seed: DIR/SEED.txt (the script) and, when drumwav writes a file,
// DIR/SEED.wav; DIR/manifest.json lists every seed with drumwav's exit
// status and standard output.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "run_program.h"
#include "script_gen.h"

namespace {

std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5 || (argc == 5 && std::string_view(argv[4]) != "--long")) {
    std::printf("Usage: %s DIR FIRST_SEED COUNT [--long]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const long first = std::strtol(argv[2], nullptr, 10);
  const long count = std::strtol(argv[3], nullptr, 10);
  const testing_support::script_shape shape{argc == 5};
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string manifest = "[\n";
  for (long seed = first; seed < first + count; ++seed) {
    const std::string script = testing_support::make_script(static_cast<std::uint64_t>(seed), shape);
    const std::string base = (dir / std::to_string(seed)).string();
    testing_support::write_file(base + ".txt", script);
    const auto r = testing_support::run_drumwav(base + ".wav", script);
    if (r.status < 0) {
      std::printf("drumwav did not exit normally on seed %ld\n", seed);
      return 1;
    }
    manifest += std::string(seed == first ? "" : ",\n") + "{\"seed\": " + std::to_string(seed) +
                ", \"status\": " + std::to_string(r.status) + ", \"message\": " + json_string(r.out) + "}";
  }
  manifest += "\n]\n";
  std::ofstream(dir / "manifest.json") << manifest;
  std::printf("%ld scripts in %s\n", count, dir.string().c_str());
  return 0;
}
