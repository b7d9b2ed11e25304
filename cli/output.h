// How the programs hand over what they produce: every part of a write
// checked, so that a full disk, a file-size limit or a closed pipe is an
// error the program reports rather than a lost result and status 0.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// Standard output for a program that says everything there (drumwav-check):
// a write, flush or close that fails means the text did not reach its
// reader, and nowhere is left to say so but the exit status.
class stdout_writer {
 public:
  // False once any write has failed (later writes are skipped).
  bool write(std::string_view s);
  // Flushes and closes standard output: whether everything written reached it.
  bool close();

 private:
  bool ok_ = true;
};

// Writes text to standard output and closes it, so that a failure of any
// part (a short write, the final flush, the close) is seen rather than lost
// at exit. False after printing "PROGRAM: cannot write WHAT: why" on
// standard error.
bool write_stdout(std::string_view program, std::string_view text, std::string_view what);

// Writes data to the file at path whole or not at all: into a temporary
// file in the directory of the file path names, then renamed over it, so
// that a failed write (a full disk, a file-size limit) leaves whatever was
// there before. A symbolic link, dangling or not, is followed: its target
// is written (created, if it does not exist), and the link stays. A path
// that names a device or a pipe is written in place: there is no file to
// leave behind. False after printing "PROGRAM: cannot write PATH: why" on
// standard error.
bool write_file(std::string_view program, const std::string& path, std::string_view data);

}  // namespace cli
