/*
 * Runs import_command through cli::run as DRUMWAV_IMPORTER, the program value drumwav_exit_status
 * distinguishes.
 */
#include "cli/program.h"

int main(int argc, char** argv) {
  return cli::run(DRUMWAV_IMPORTER, "drumwav-import", stderr, argc, argv,
                  [](int c, char** v) { return cli::import_command(c, v, DRUMWAV_VERSION); });
}
