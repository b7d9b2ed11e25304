/*
 * Runs export_command through cli::run, whose return value becomes the exit status.
 */
#include "cli/program.h"

int main(int argc, char** argv) {
  return cli::run(DRUMWAV_EXPORTER, "drumwav-export", stderr, argc, argv,
                  [](int c, char** v) { return cli::export_command(c, v, DRUMWAV_VERSION); });
}
