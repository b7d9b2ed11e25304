// What every program does around its work: the signal a file-size limit
// sends ignored, memory running out told as a message and an exit status,
// and the exit statuses taken from the one vocabulary of outcomes
// (drumwav_status, mapped by drumwav_exit_status).
#pragma once

#include <cstdio>
#include <string_view>

#include "drumwav/drumwav.h"

namespace cli {

// Past a file-size limit (ulimit -f) a write then fails with EFBIG and is
// reported as any other failed write, instead of SIGXFSZ ending the process
// with part of a file behind it. Called first by every program.
void ignore_file_size_signal();

// The exit status of program (a drumwav_program) for an outcome.
inline int exit_status(drumwav_program program, drumwav_status status) {
  return drumwav_exit_status(program, status);
}

// A program's body: its arguments in, its exit status out.
using program_body = int (*)(int argc, char** argv);

// Runs body with the file-size signal ignored. When memory runs out
// (std::bad_alloc) the program ends with "NAME: out of memory" on messages
// (standard error, or standard output for drumwav-check, which prints only
// there) and the status of DRUMWAV_NO_MEMORY, rather than aborting.
int run(drumwav_program program, std::string_view name, std::FILE* messages, int argc, char** argv,
        program_body body);

// The programs' bodies (cli/check_command.cpp, cli/import_command.cpp,
// cli/export_command.cpp, cli/groove_command.cpp). version is the one --version prints.
int check_command(int argc, char** argv, std::string_view version);
int import_command(int argc, char** argv, std::string_view version);
int export_command(int argc, char** argv, std::string_view version);
int groove_command(int argc, char** argv, std::string_view version);

}  // namespace cli
