/*
 * Runs check_command through cli::run, passing stdout where the other three programs pass stderr.
 */
#include "cli/program.h"

int main(int argc, char** argv) {
  return cli::run(DRUMWAV_CHECKER, "drumwav-check", stdout, argc, argv,
                  [](int c, char** v) { return cli::check_command(c, v, DRUMWAV_VERSION); });
}
