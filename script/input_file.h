// The input file a program's command line names, as drumwav-check and
// drumwav-import take it: a path, or standard input when the path is missing
// or "-".
#pragma once

#include <optional>
#include <string>

namespace script {

struct input_file {
  int fd = -1;         // the descriptor, or -1 when the file cannot be opened (errno says why)
  std::string name;    // what diagnostics call it: "<stdin>" or the path
  bool owned = false;  // whether fd was opened here, and so is closed by close_input
};

input_file open_input(const std::optional<std::string>& path);

// Closes the descriptor if open_input opened it.
void close_input(input_file& in);

}  // namespace script
