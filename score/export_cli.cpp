// The drumwav-export command line: the exporter's table of options
// (score/export_options.h) with the program's own, and the output written
// whole or not at all.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "score/export.h"
#include "score/export_options.h"
#include "score/option_table.h"
#include "score/output.h"
#include "script/input_file.h"

namespace score {

namespace {

constexpr const char* usage_text =
    "Usage: drumwav-export [--midi OUT.mid | --labels OUT.tsv] [OPTIONS] [SCRIPT]\n";

constexpr const char* help_intro =
    "Exports the hits a drumwav script makes heard, read with drumwav's own rules,\n"
    "as a Standard MIDI File (the default) or as onset labels. Reads SCRIPT, or\n"
    "standard input when SCRIPT is missing or \"-\"; writes OUT, or standard output\n"
    "when no OUT is named or OUT is \"-\"; diagnostics go to standard error.\n";

constexpr const char* help_statuses =
    "Exit status: 0 written (warnings allowed), 2 the script stops drumwav (a line\n"
    "without a space), 3 it cannot be opened or read, or the output cannot be\n"
    "written, 4 bad command line.\n";

// The texts of the options without a value, which print them and end the
// program.
std::string help_text(std::string_view version);
std::string version_text(std::string_view version) { return "drumwav-export " + std::string(version) + "\n"; }

// The options, in the order the help lists them: the exporter's rows, then
// the program's own.
constexpr std::array<option_row<export_request>, 2> printing_rows = {
    printing<export_request>("--help", "-h", help_text, {"--help", "print this help and exit"}),
    printing<export_request>("--version", {}, version_text, {"--version", "print the version and exit"}),
};

std::array<option_row<export_request>, 6> option_table() { return joined(export_option_rows, printing_rows); }

std::string help_text(std::string_view /*version*/) {
  // The usage in a column of 19 characters after two spaces, then the text.
  return std::string(usage_text) + help_intro + "\n" + help_lines(option_table(), 19) + "\n" + help_statuses;
}

// "drumwav-export: cannot write WHAT: why" and the status of an output that
// could not be written.
int write_failed(const std::string& what, int errnum) {
  std::fprintf(stderr, "drumwav-export: cannot write %s: %s\n", what.c_str(),
               std::strerror(errnum != 0 ? errnum : EIO));
  return status_unreadable;
}

// Writes all of data to fd; false with errno set on a failure.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      if (n == 0) {
        errno = EIO;
      }
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Writes data to the file at path whole or not at all: into a temporary
// file in the same directory, then renamed over path, so that a failed
// write (a full disk, a file-size limit) leaves whatever path held before.
// A path that names a device or a pipe is written in place: there is no
// file to leave behind. A symbolic link is followed: its target is replaced.
int write_file(const std::string& path, std::string_view data) {
  std::string target = path;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr); real != nullptr) {
      target = real;
      std::free(real);  // NOLINT(cppcoreguidelines-no-malloc): realpath's own allocation
    }
  }
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      return write_failed(path, errno);
    }
    const bool written = write_all(fd, data);
    const int errnum = errno;
    if (::close(fd) != 0 && written) {
      return write_failed(path, errno);
    }
    return written ? status_ok : write_failed(path, errnum);
  }
  // The file's permissions: those it had, or what the umask leaves of
  // read and write for all, as for a file the program creates.
  mode_t mode = 0;
  if (exists) {
    mode = st.st_mode & 07777U;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666U & ~mask;
  }
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp = dir + "/." + base + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    return write_failed(path, errno);
  }
  bool ok = write_all(fd, data) && ::fchmod(fd, mode) == 0;
  int errnum = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    errnum = errno;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    errnum = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return write_failed(path, errnum);
  }
  return status_ok;
}

}  // namespace

int export_run(int argc, char** argv, std::string_view version) {
  // A file-size limit (ulimit -f) makes a write fail with EFBIG, reported
  // like any other failed write, rather than end the program.
  std::signal(SIGXFSZ, SIG_IGN);
  export_request q;
  const std::array<option_row<export_request>, 6> table = option_table();
  const arguments<export_request> a = read_arguments(argc, argv, table, q, "one script at a time");
  if (a.print != nullptr) {
    // "the help", "the version": what failed to be written, if it did.
    return write_stdout("drumwav-export", a.print->print(version),
                        "the " + std::string(a.print->name.substr(2)));
  }
  std::string error = a.error;
  const std::optional<std::string>& path = a.path;
  const bool labels = q.o.to == export_options::format::labels;
  if (error.empty() && q.labels_format_given && !labels) {
    error = "--labels-format goes with --labels";
  }
  if (error.empty() && q.o.bpm_milli && labels) {
    error = "--bpm goes with --midi";
  }
  if (error.empty() && !labels && !q.out && ::isatty(STDOUT_FILENO) != 0) {
    error = "standard output is a terminal: name the MIDI file with --midi OUT.mid, or redirect it";
  }
  if (!error.empty()) {
    std::fprintf(stderr, "drumwav-export: %s\n%s", error.c_str(), usage_text);
    return status_usage;
  }
  script::input_file file = script::open_input(path);
  if (file.fd < 0) {
    std::fprintf(stderr, "%s: error: cannot open: %s\n", file.name.c_str(), std::strerror(errno));
    return status_unreadable;
  }
  const export_result r = export_fd(file.fd, q.o, file.name);
  script::close_input(file);
  std::fputs(r.diagnostics.c_str(), stderr);
  if (r.status != status_ok) {
    return r.status;
  }
  const std::string what = labels ? "the labels" : "the MIDI file";
  return q.out ? write_file(*q.out, r.output) : write_stdout("drumwav-export", r.output, what);
}

}  // namespace score
