// Writes scripts of the differential tests' generator (script_gen.h) to files,
// for comparisons between builds that cannot run the test suite, such as a
// cross build run under an emulator.
//
// Usage: drumwav_scripts DIR FIRST COUNT [long]
// writes DIR/FIRST.txt .. DIR/(FIRST+COUNT-1).txt, the script of each seed;
// "long" selects the shape with longer voices.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "script_gen.h"

namespace {

bool parse_count(const char* text, std::uint64_t& value) {
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t first = 0;
  std::uint64_t count = 0;
  const bool shape_ok = argc == 4 || (argc == 5 && std::strcmp(argv[4], "long") == 0);
  if (!shape_ok || !parse_count(argv[2], first) || !parse_count(argv[3], count)) {
    std::fprintf(stderr, "usage: %s DIR FIRST COUNT [long]\n", argv[0]);
    return 2;
  }
  const testing_support::script_shape shape{argc == 5};
  for (std::uint64_t seed = first; seed < first + count; ++seed) {
    const std::string path = std::string(argv[1]) + "/" + std::to_string(seed) + ".txt";
    const std::string script = testing_support::make_script(seed, shape);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool written = f != nullptr && std::fwrite(script.data(), 1, script.size(), f) == script.size();
    written = f != nullptr && std::fclose(f) == 0 && written;
    if (!written) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
      return 1;
    }
  }
  return 0;
}
