/*
 * Pairs each opened descriptor with an owned flag, so that closing leaves standard input open.
 */
#include "cli/input.h"

#include <fcntl.h>
#include <unistd.h>

namespace cli {

input_file open_input(const std::optional<std::string>& path) {
  if (!path || *path == "-") {
    return {STDIN_FILENO, "<stdin>", false};
  }
  const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  return {fd, *path, fd >= 0};
}

void close_input(input_file& in) {
  if (in.owned) {
    ::close(in.fd);
    // A second call then closes nothing.
    in.owned = false;
  }
  in.fd = -1;
}

}  // namespace cli
