// Many renders on several threads: each worker owns one render object and
// takes the next script from a shared counter, so the scripts spread over the
// workers as they finish and every result is exactly a single render's.
#pragma once

#include <cstddef>

#include "drumwav/drumwav.h"

namespace drumwav_api {

// The threads of a batch asked for 0: the processors the calling thread may
// run on, else those of the system; at least 1.
unsigned default_threads() noexcept;

int render_entries(drumwav_batch_entry* entries, std::size_t count, unsigned threads, drumwav_error* err);

int render_each(const char* const* scripts, const std::size_t* sizes, std::size_t count, unsigned threads,
                drumwav_each_fn done, void* user, drumwav_error* err);

int run_each(std::size_t count, unsigned threads, drumwav_work_fn work, void* user, drumwav_error* err);

int run_each_on(drumwav_render* const* renders, std::size_t threads, std::size_t count, drumwav_work_fn work,
                void* user, drumwav_error* err);

}  // namespace drumwav_api
