/*
 * Passes the command line to import_run and returns its status.
 */
#include "score/import.h"

int main(int argc, char** argv) { return score::import_run(argc, argv, DRUMWAV_VERSION); }
