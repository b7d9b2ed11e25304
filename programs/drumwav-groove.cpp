/*
 * Runs groove_command through cli::run; the lambda adds DRUMWAV_VERSION to the arguments.
 */
#include "cli/program.h"

int main(int argc, char** argv) {
  return cli::run(DRUMWAV_GROOVER, "drumwav-groove", stderr, argc, argv,
                  [](int c, char** v) { return cli::groove_command(c, v, DRUMWAV_VERSION); });
}
