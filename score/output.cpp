/*
 * Sends a whole text to stdout, closes the stream, and turns the first failure into a message and
 * a status.
 */
#include "score/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "score/import.h"

namespace score {

int write_stdout(std::string_view program, std::string_view text, const std::string& what) {
  bool failed = false;
  int errnum = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    failed = true;
    errnum = errno;
  }
  // The close runs even after a failed write, but the first error's errno is kept.
  if (std::fclose(stdout) != 0 && !failed) {
    failed = true;
    errnum = errno;
  }
  if (!failed) {
    return status_ok;
  }
  // A failure can leave errno at 0; EIO then supplies a reason.
  std::fprintf(stderr, "%.*s: cannot write %s: %s\n", static_cast<int>(program.size()), program.data(),
               what.c_str(), std::strerror(errnum != 0 ? errnum : EIO));
  return status_unreadable;
}

}  // namespace score
