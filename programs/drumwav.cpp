// drumwav OUT.wav < script: renders the script read from standard input and
// writes it to OUT.wav as a mono 16-bit 44.1 kHz WAV file.
#include <unistd.h>

#include <cstdio>

#include "cli/program.h"
#include "script/commands.h"
#include "wav/writer.h"

namespace {

// The program's state, one instance of each for the whole run, in static
// storage: the render (the mix buffer os, its sample count steps and the
// noise source), the line reader with its line buffer, and the output file.
// The first two start as zero bytes, so the system provides them as pages of
// zeros when first touched, and a page no voice reaches is never touched; the
// run allocates no memory.
// The render state starts at a huge page boundary, so that its buffer can be
// backed by one huge page (synth::advise_pages).
alignas(synth::huge_page) constinit synth::render_state render{};
constinit script::line_reader in(STDIN_FILENO);
constinit wav::output out;

// The exit status of an outcome: 0, 253 (-3) for an output that cannot be
// written, 255 (-1) for the rest.
int status_of(drumwav_status s) { return cli::exit_status(DRUMWAV_RENDERER, s); }

}  // namespace

// Nothing here allocates: no out-of-memory guard is needed around it.
int main(int argc, char** argv) {
  cli::ignore_file_size_signal();
  synth::advise_pages(render);  // before anything touches the state
  if (argc != 2) {
    std::printf("Usage: %s <outfile.wav>\n", argc > 0 && argv[0] != nullptr ? argv[0] : "drumwav");
    return status_of(DRUMWAV_INVALID_ARGUMENT);
  }
  const char* out_path = argv[1];
  switch (script::read_com(render, in)) {
    case script::outcome::done:
      break;
    case script::outcome::data_missing:
      script::write_com("error : data missing");
      return status_of(DRUMWAV_DATA_MISSING);
    case script::outcome::read_error:
      script::write_com("Cannot read standard input.");
      return status_of(DRUMWAV_UNREADABLE);
  }
  if (wav::initwav(out, out_path, render) != 0) {
    std::printf("Cannot open output file %s.\n", out_path);
    return status_of(DRUMWAV_UNWRITABLE);
  }
  if (wav::writewav(out, render) != 0) {
    std::printf("Cannot write output file %s.\n", out_path);
    return status_of(DRUMWAV_UNWRITABLE);
  }
  script::write_com("end\n");
  return status_of(DRUMWAV_OK);
}
