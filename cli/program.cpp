#include "cli/program.h"

#include <csignal>
#include <new>

namespace cli {

void ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

int run(drumwav_program program, std::string_view name, std::FILE* messages, int argc, char** argv,
        program_body body) {
  ignore_file_size_signal();
  try {
    return body(argc, argv);
  } catch (const std::bad_alloc&) {
    // Nothing here allocates: the text goes out as it is.
    std::fprintf(messages, "%.*s: out of memory\n", static_cast<int>(name.size()), name.data());
    std::fflush(messages);
    return exit_status(program, DRUMWAV_NO_MEMORY);
  }
}

}  // namespace cli
