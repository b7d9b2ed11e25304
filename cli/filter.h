// What the filters (drumwav-import, drumwav-export) say on standard error at
// the turns every run of theirs may take, and the exit status each ends
// with: one place for both programs' wording.
#pragma once

#include <string>
#include <string_view>

#include "cli/input.h"
#include "drumwav/drumwav.h"

namespace cli {

struct filter {
  drumwav_program program;
  std::string_view name;   // "drumwav-import"
  std::string_view usage;  // the usage line, newline included

  // The exit status of an outcome.
  int status(drumwav_status s) const;
  // A printing option's text (--help, --version) on standard output; when it
  // cannot be written, "NAME: cannot write the help: why".
  int print(const std::string& text, std::string_view option) const;
  // "NAME: ERROR" and the usage line.
  int bad_command_line(const std::string& error) const;
  // "FILE: error: cannot open: why", for errno.
  int cannot_open(const input_file& file) const;
  // The result on standard output; "NAME: cannot write WHAT: why" when it
  // cannot be written.
  int hand_over(std::string_view result, std::string_view what) const;
  // The same status for a result written elsewhere.
  int written(bool ok) const { return status(ok ? DRUMWAV_OK : DRUMWAV_UNWRITABLE); }
};

}  // namespace cli
