/*
 * Hands the arguments and version string to check_run, whose result becomes the exit status.
 */
#include "app/check.h"

int main(int argc, char** argv) { return app::check_run(argc, argv, DRUMWAV_VERSION); }
