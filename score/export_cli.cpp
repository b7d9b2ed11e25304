// The drumwav-export command line: a table of its options in
// drumwav-import's style, and the output written whole or not at all.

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

// What the command line asks for.
struct request {
  export_options o;
  std::optional<std::string> out;  // OUT, when named
  bool to_given = false;           // --midi or --labels was given
  bool labels_format_given = false;
};

// The setters of the options with a value: each sets its field of q and
// returns the message of a bad value, or nothing.

std::string set_output(request& q, const given& g, export_options::format to) {
  if (q.to_given) {
    return "one output at a time: --midi or --labels, once";
  }
  if (g.value.empty()) {
    return g.bad("a file name, or - for standard output");
  }
  q.to_given = true;
  q.o.to = to;
  if (g.value != "-") {
    q.out = std::string(g.value);
  }
  return {};
}

std::string set_midi(request& q, const given& g) { return set_output(q, g, export_options::format::midi); }
std::string set_labels(request& q, const given& g) {
  return set_output(q, g, export_options::format::labels);
}

std::string set_labels_format(request& q, const given& g) {
  if (g.value == "tsv") {
    q.o.labels = export_options::label_format::tsv;
  } else if (g.value == "csv") {
    q.o.labels = export_options::label_format::csv;
  } else {
    return g.bad("tsv or csv");
  }
  q.labels_format_given = true;
  return {};
}

// Tempi a set-tempo event can hold (at most 2^24 - 1 microseconds per
// quarter note: 3.58 bpm) and drumwav-import's own limit, in thousandths.
constexpr std::int64_t min_bpm_milli = 4'000;
constexpr std::int64_t max_bpm_milli = 10'000'000;

std::string set_bpm(request& q, const given& g) {
  std::size_t used = 0;
  const std::optional<std::int64_t> v = parse_milli(g.value, &used);
  if (!v || used != g.value.size() || *v < min_bpm_milli || *v > max_bpm_milli) {
    return g.bad("4 to 10000");
  }
  q.o.bpm_milli = v;
  return {};
}

// The texts of the options without a value, which print them and end the
// program.
std::string help_text(std::string_view version);
std::string version_text(std::string_view version) { return "drumwav-export " + std::string(version) + "\n"; }

// The options, in the order the help lists them.
constexpr std::array<option_row<request>, 6> option_table = {
    with_value("--midi", set_midi,
               {"--midi OUT.mid",
                "write a Standard MIDI File (format 0, drums on channel 10,\n"
                "notes 36, 38, 42, 46): the default, to standard output"}),
    with_value("--labels", set_labels,
               {"--labels OUT.tsv",
                "write onset labels: seconds, a tab and the class (KD, SD,\n"
                "HH, OHH), one line per hit in time order"}),
    with_value("--labels-format", set_labels_format,
               {"--labels-format F",
                "tsv (the default) or csv: a header, then onset_sample,\n"
                "onset_seconds, voice, amplitude, length_samples"}),
    with_value("--bpm", set_bpm,
               {"--bpm N",
                "the MIDI file's tempo, 4 to 10000 (default 120, with 22050\n"
                "ticks per quarter note: one tick, one sample)"}),
    printing<request>("--help", "-h", help_text, {"--help", "print this help and exit"}),
    printing<request>("--version", {}, version_text, {"--version", "print the version and exit"}),
};

std::string help_text(std::string_view /*version*/) {
  // The usage in a column of 19 characters after two spaces, then the text.
  return std::string(usage_text) + help_intro + "\n" + help_lines(option_table, 19) + "\n" + help_statuses;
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
  request q;
  const arguments<request> a = read_arguments(argc, argv, option_table, q, "one script at a time");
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
