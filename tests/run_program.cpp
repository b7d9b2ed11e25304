/*
 * Starts a child process with redirected standard streams and gathers its exit status and output.
 * run() sends the output to files in a temp_dir of its own and reads them back only after the
 * child has ended, so a child with much output cannot block on a full pipe. The other functions
 * create and read the files that tests work with.
 */
#include "run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace

temp_dir::temp_dir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "drumwav-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so tmpl must be writable and holds the real name
  // afterwards.
  if (::mkdtemp(tmpl.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = tmpl;
}

temp_dir::~temp_dir() {
  std::error_code ec;
  // Without owner write permission on the directory its entries could not be removed. The
  // error_code forms keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               ec);
  std::filesystem::remove_all(path_, ec);
}

std::optional<std::vector<std::uint8_t>> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    return std::nullopt;
  }
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

std::vector<std::int16_t> samples_of(const std::vector<std::uint8_t>& wav) {
  std::vector<std::int16_t> s;
  // Samples are little-endian pairs: D0 8A gives 0x8AD0, which is -30000. An odd last byte is
  // dropped.
  for (std::size_t i = 44; i + 1 < wav.size(); i += 2) {
    s.push_back(static_cast<std::int16_t>(wav[i] | (wav[i + 1] << 8)));
  }
  return s;
}

std::string drumwav_path() { return DRUMWAV_EXE; }

run_result run(const std::vector<std::string>& argv, const stdin_spec& in) {
  temp_dir io;
  const std::string in_path = in.what == stdin_spec::kind::path ? in.data : io.file("stdin");
  if (in.what == stdin_spec::kind::bytes) {
    write_file(in_path, in.data);
  }
  const std::string out_path = io.file("stdout");
  const std::string err_path = io.file("stderr");
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) {
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  // The child leaves only through execv or _exit; returning would run the temp_dir destructor and
  // delete the directory the parent still reads.
  if (pid == 0) {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Standard input is closed only after the output files are open, or open could hand out
    // descriptor 0 for one of them.
    if (in.what == stdin_spec::kind::closed) {
      ::close(0);
    } else if (in.what == stdin_spec::kind::descriptor) {
      ::dup2(in.fd, 0);
    } else {
      const int fd = ::open(in_path.c_str(), O_RDONLY);
      if (fd < 0) {
        ::_exit(126);
      }
      ::dup2(fd, 0);
    }
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  run_result r;
  // A child killed by a signal gives -1. The child code above exits with 126 when the input cannot
  // be opened and 127 when execv fails.
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  r.out = slurp(out_path);
  r.err = slurp(err_path);
  return r;
}

run_result run_drumwav(const std::string& out_path, const std::string& script) {
  return run({drumwav_path(), out_path}, input(script));
}

}  // namespace testing_support
