#include "check/check.h"
#include "score/import.h"

// The importer tells drumwav-check when a file it is given is a tab or a MIDI
// file rather than a script.
int main(int argc, char** argv) { return check::check_run(argc, argv, DRUMWAV_VERSION, score::format_of); }
