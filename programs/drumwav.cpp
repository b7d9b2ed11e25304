#include "script/commands.h"

int main(int argc, char** argv) { return script::run(argc, argv); }
