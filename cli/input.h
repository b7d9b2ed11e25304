// The input file a program's command line names: a path, or standard input
// when the path is missing or "-". drumwav-check and drumwav-export read it
// as it comes, in blocks, through the script's line reader, never holding it
// whole; drumwav-import reads a file in place and first copies a pipe or a
// device to a temporary file, up to its limit.
#pragma once

#include <optional>
#include <string>

namespace cli {

struct input_file {
  int fd = -1;         // the descriptor, or -1 when the file cannot be opened (errno says why)
  std::string name;    // what diagnostics call it: "<stdin>" or the path
  bool owned = false;  // whether fd was opened here, and so is closed by close_input
};

input_file open_input(const std::optional<std::string>& path);

// Closes the descriptor if open_input opened it.
void close_input(input_file& in);

}  // namespace cli
