// How drumwav-import and drumwav-export hand their result to standard
// output: every part of the write checked, so that a full disk is an error
// with a message rather than a lost result and status 0.
#pragma once

#include <string>
#include <string_view>

namespace score {

// Writes text to standard output and closes it, so that a failure of any
// part (a short write, the final flush, the close) is seen rather than lost
// at exit. Returns status_ok, or status_unreadable after printing
// "PROGRAM: cannot write WHAT: why" on standard error.
int write_stdout(std::string_view program, std::string_view text, const std::string& what);

}  // namespace score
