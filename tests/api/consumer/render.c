/* A program built against the installed package: renders the script in
 * file IN into its own memory and writes the WAV file OUT.
 * Usage: render IN OUT */
#include <drumwav/drumwav.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  static char script[1 << 20];
  static unsigned char wav[DRUMWAV_WAV_HEADER_SIZE + 2 * DRUMWAV_MAX_SAMPLES];
  drumwav_error err;
  size_t size, wav_size;
  FILE* f;
  drumwav_render* r;
  if (argc != 3 || (f = fopen(argv[1], "rb")) == NULL) {
    return 2;
  }
  size = fread(script, 1, sizeof script, f);
  fclose(f);

  r = drumwav_render_create();
  if (r == NULL || drumwav_render_script(r, script, size, &err) != DRUMWAV_OK ||
      drumwav_render_copy_wav(r, wav, sizeof wav, &wav_size, &err) != DRUMWAV_OK) {
    fprintf(stderr, "line %lld: %s\n", (long long)err.line, err.message);
    return 1;
  }
  drumwav_render_free(r);

  f = fopen(argv[2], "wb");
  if (f == NULL || fwrite(wav, 1, wav_size, f) != wav_size || fclose(f) != 0) {
    return 3;
  }
  printf("drumwav %s: %zu samples\n", drumwav_version_string(), (wav_size - DRUMWAV_WAV_HEADER_SIZE) / 2);
  return 0;
}
