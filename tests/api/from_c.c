/* The header compiled as C (C99 and later): a render into caller-provided
 * memory, the way a C program with no allocator of its own would do it. */
#include "from_c.h"

#include <string.h>

#include "drumwav/drumwav.h"

int drumwav_from_c_render(void* memory, size_t memory_size, const char* script, int16_t* out, size_t capacity,
                          size_t* count, int64_t* line) {
  drumwav_error err;
  drumwav_render* r;
  int status;
  memset(&err, 0, sizeof err);
  memset(memory, 0, memory_size);
  r = drumwav_render_place(memory, memory_size, &err);
  if (r == NULL) {
    return err.status;
  }
  status = drumwav_render_script(r, script, strlen(script), &err);
  *line = err.line;
  if (status != DRUMWAV_OK) {
    return status;
  }
  return drumwav_render_copy_samples(r, out, capacity, count, &err);
}
