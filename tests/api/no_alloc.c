/* A render into caller-provided memory allocates nothing: this program
 * replaces the C library's allocator with counting wrappers (the library's
 * C++ allocations reach malloc too), renders a script that uses every voice
 * and len into placed memory, copies its samples and its WAV file into
 * static buffers, and fails if anything was allocated meanwhile.
 * Usage: no_alloc SCRIPT */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "drumwav/drumwav.h"

/* glibc's own allocator, under the names it exports for wrappers like these. */
/* NOLINTBEGIN(bugprone-reserved-identifier) */
extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t n, size_t size);
extern void* __libc_realloc(void* p, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);
extern void __libc_free(void* p);
/* NOLINTEND(bugprone-reserved-identifier) */

static long allocations;

void* malloc(size_t size) {
  ++allocations;
  return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
  ++allocations;
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
  ++allocations;
  return __libc_realloc(p, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  ++allocations;
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  ++allocations;
  *out = __libc_memalign(alignment, size);
  return *out == NULL ? 12 : 0;
}
void free(void* p) { __libc_free(p); }

static char script[1 << 20];
static short samples[DRUMWAV_MAX_SAMPLES];
static unsigned char wav[DRUMWAV_WAV_HEADER_SIZE + 2 * DRUMWAV_MAX_SAMPLES];

int main(int argc, char** argv) {
  FILE* f;
  size_t size, count, wav_size;
  void* memory;
  drumwav_render* r;
  drumwav_error err;
  long before;
  int k;
  if (argc != 2 || (f = fopen(argv[1], "rb")) == NULL) {
    return 2;
  }
  size = fread(script, 1, sizeof script, f);
  fclose(f);
  memory = __libc_memalign(drumwav_render_alignment(), drumwav_render_size());
  if (memory == NULL) {
    return 2;
  }
  memset(memory, 0, drumwav_render_size());

  before = allocations;
  r = drumwav_render_place(memory, drumwav_render_size(), &err);
  for (k = 0; k < 3 && r != NULL; ++k) { /* the first render fills the tables, the others reuse them */
    if (drumwav_render_script(r, script, size, &err) != DRUMWAV_OK ||
        drumwav_render_copy_samples(r, samples, DRUMWAV_MAX_SAMPLES, &count, &err) != DRUMWAV_OK ||
        drumwav_render_copy_wav(r, wav, sizeof wav, &wav_size, &err) != DRUMWAV_OK) {
      printf("render failed: %s\n", err.message);
      return 1;
    }
  }
  if (r == NULL || allocations != before) {
    printf("%ld allocations during the renders\n", allocations - before);
    return 1;
  }
  /* The counting itself works: listing the hits does allocate. */
  drumwav_hits(script, size, NULL, 0, &count, NULL, NULL, NULL);
  if (allocations == before) {
    printf("the allocator's wrappers were not called\n");
    return 1;
  }
  printf("a %zu-byte WAV file rendered three times, no allocation\n", wav_size);
  __libc_free(memory);
  return 0;
}
