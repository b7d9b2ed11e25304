// drumwav OUT.wav < script: renders the script read from standard input and
// writes it to OUT.wav as a mono 16-bit 44.1 kHz WAV file.
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "script/commands.h"
#include "wav/writer.h"

namespace {

// The program's state, one instance of each for the whole run, in static
// storage: the render (the mix buffer os, its sample count steps and the
// noise source), the line reader with its line buffer, and the output file.
// The first two start as zero bytes, so the system provides them as pages of
// zeros when first touched, and a page no voice reaches is never touched; the
// run allocates no memory.
constinit synth::render_state render{};
constinit script::line_reader in(STDIN_FILENO);
constinit wav::output out;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("Usage: %s <outfile.wav>\n", argc > 0 && argv[0] != nullptr ? argv[0] : "drumwav");
    return -1;
  }
  const char* out_path = argv[1];
  // Past a file-size limit (ulimit -f) a write then fails and is reported as
  // any other failed write, instead of the signal ending the process with
  // part of a file behind it.
  std::signal(SIGXFSZ, SIG_IGN);
  switch (script::read_com(render, in)) {
    case script::outcome::done:
      break;
    case script::outcome::data_missing:
      script::write_com("error : data missing");
      return -1;
    case script::outcome::read_error:
      script::write_com("Cannot read standard input.");
      return -1;
  }
  if (wav::initwav(out, out_path, render) != 0) {
    std::printf("Cannot open output file %s.\n", out_path);
    return -3;
  }
  if (wav::writewav(out, render) != 0) {
    std::printf("Cannot write output file %s.\n", out_path);
    return -3;
  }
  script::write_com("end\n");
  return 0;
}
