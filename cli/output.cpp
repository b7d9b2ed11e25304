#include "cli/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace cli {

namespace {

// "PROGRAM: cannot write WHAT: why" on standard error.
bool write_failed(std::string_view program, std::string_view what, int errnum) {
  std::fprintf(stderr, "%.*s: cannot write %.*s: %s\n", static_cast<int>(program.size()), program.data(),
               static_cast<int>(what.size()), what.data(), std::strerror(errnum != 0 ? errnum : EIO));
  return false;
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

// The directory part of a path ("." for none, "/" for the root's files).
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The file a write to path reaches: path itself, or, when it is a symbolic
// link, what the chain of links ends at, whether or not that exists (as
// open with O_CREAT follows a dangling link and creates its target). On a
// link that cannot be read, or a chain longer than the system follows
// (a loop), nothing, with errno set.
std::optional<std::string> link_target(const std::string& path) {
  std::string at = path;
  // The system's own bound on the links one lookup follows (Linux: 40).
  constexpr int max_links = 40;
  for (int links = 0; links <= max_links; ++links) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      return at;
    }
    std::string to(PATH_MAX, '\0');
    const ssize_t n = ::readlink(at.c_str(), to.data(), to.size());
    if (n < 0) {
      return std::nullopt;
    }
    if (static_cast<std::size_t>(n) >= to.size()) {
      errno = ENAMETOOLONG;
      return std::nullopt;
    }
    to.resize(static_cast<std::size_t>(n));
    if (to.starts_with('/')) {
      at = to;
    } else {
      at = directory_of(at);
      at += '/';
      at += to;
    }
  }
  errno = ELOOP;
  return std::nullopt;
}

}  // namespace

bool stdout_writer::write(std::string_view s) {
  ok_ = ok_ && std::fwrite(s.data(), 1, s.size(), stdout) == s.size();
  return ok_;
}

bool stdout_writer::close() {
  ok_ = std::fflush(stdout) == 0 && ok_ && std::ferror(stdout) == 0;
  ok_ = std::fclose(stdout) == 0 && ok_;
  return ok_;
}

bool write_stdout(std::string_view program, std::string_view text, std::string_view what) {
  bool failed = false;
  int errnum = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    failed = true;
    errnum = errno;
  }
  if (std::fclose(stdout) != 0 && !failed) {
    failed = true;
    errnum = errno;
  }
  return !failed || write_failed(program, what, errnum);
}

bool write_file(std::string_view program, const std::string& path, std::string_view data) {
  const std::optional<std::string> found = link_target(path);
  if (!found) {
    return write_failed(program, path, errno);
  }
  const std::string& target = *found;
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      return write_failed(program, path, errno);
    }
    const bool written = write_all(fd, data);
    const int errnum = errno;
    if (::close(fd) != 0 && written) {
      return write_failed(program, path, errno);
    }
    return written || write_failed(program, path, errnum);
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
  const std::string dir = directory_of(target);
  const std::size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp = dir + "/." + base + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    return write_failed(program, path, errno);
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
    return write_failed(program, path, errnum);
  }
  return true;
}

}  // namespace cli
