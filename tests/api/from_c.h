// A C translation unit's use of the C API (from_c.c), called by the tests.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Zeroes memory, places a render object in it, renders script and copies its
// samples to out. Returns the status; line receives the error's line.
int drumwav_from_c_render(void* memory, size_t memory_size, const char* script, int16_t* out, size_t capacity,
                          size_t* count, int64_t* line);

#ifdef __cplusplus
}
#endif
