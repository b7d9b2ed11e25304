/*
 * Turns each outcome of a run into a message, where one is due, and the program's exit status,
 * which the caller returns as it is.
 */
#include "cli/filter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/output.h"
#include "cli/program.h"

namespace cli {

int filter::status(drumwav_status s) const { return exit_status(program, s); }

int filter::print(const std::string& text, std::string_view option) const {
  // "--help": "the help".
  return written(write_stdout(name, text, "the " + std::string(option.substr(2))));
}

int filter::bad_command_line(const std::string& error) const {
  // The views may lack a terminating null, so their lengths bound what is printed.
  std::fprintf(stderr, "%.*s: %s\n%.*s", static_cast<int>(name.size()), name.data(), error.c_str(),
               static_cast<int>(usage.size()), usage.data());
  return status(DRUMWAV_INVALID_ARGUMENT);
}

// Call this before anything else can change the errno that open_input left.
int filter::cannot_open(const input_file& file) const {
  std::fprintf(stderr, "%s: error: cannot open: %s\n", file.name.c_str(), std::strerror(errno));
  return status(DRUMWAV_UNREADABLE);
}

int filter::hand_over(std::string_view result, std::string_view what) const {
  return written(write_stdout(name, result, what));
}

}  // namespace cli
