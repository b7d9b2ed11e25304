/*
 * Passes the command line to export_run and returns its status.
 */
#include "score/export.h"

int main(int argc, char** argv) { return score::export_run(argc, argv, DRUMWAV_VERSION); }
