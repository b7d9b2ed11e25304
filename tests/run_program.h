// Runs the real drumwav executable (or another program) as a child process,
// with given arguments and standard input, and collects what it did.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct run_result {
  int status = -1;  // exit status 0..255, or -1 if the child did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

// How the child's standard input is set up.
struct stdin_spec {
  enum class kind { bytes, path, closed, descriptor } what = kind::bytes;
  std::string data;  // the bytes, or the path to open read-only
  int fd = -1;       // an open descriptor the child inherits (and shares its offset)
};

inline stdin_spec input(std::string bytes) { return {stdin_spec::kind::bytes, std::move(bytes)}; }
inline stdin_spec input_from(std::string path) { return {stdin_spec::kind::path, std::move(path)}; }
inline stdin_spec no_input() { return {stdin_spec::kind::closed, {}}; }
inline stdin_spec input_fd(int fd) { return {stdin_spec::kind::descriptor, {}, fd}; }

// Runs program with argv (argv[0] included) and the given standard input.
run_result run(const std::vector<std::string>& argv, const stdin_spec& in);

// Runs drumwav with one argument, the output path.
run_result run_drumwav(const std::string& out_path, const std::string& script);

std::string drumwav_path();

// A fresh empty directory, removed when the object goes.
class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

std::optional<std::vector<std::uint8_t>> read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// Samples of a WAV file written by drumwav (after its 44-byte header).
std::vector<std::int16_t> samples_of(const std::vector<std::uint8_t>& wav);

}  // namespace testing_support
