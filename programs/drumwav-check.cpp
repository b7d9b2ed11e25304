#include "check/check.h"

int main(int argc, char** argv) { return check::check_run(argc, argv, DRUMWAV_VERSION); }
