// Storage of the renderers' per-thread state (the noise source, the window a
// thread mixes into, its counts and caches): every thread that renders has
// its own (synth/hold.h). The page's WebAssembly build runs one thread and
// has no thread-local storage; there it is ordinary static storage.
#pragma once

#if defined(__EMSCRIPTEN__)
#define DRUMWAV_PER_THREAD
#else
#define DRUMWAV_PER_THREAD thread_local
#endif

namespace synth {

// The most threads that render at once (synth/hold.h).
inline constexpr int max_render_threads = 8;

// Which rendering thread this is: 0 for the one that reads the script, 1 to
// max_render_threads - 1 for those that share its windows. State too large
// for thread-local storage, which every thread zeroes when it starts, lives
// in static arrays indexed by it.
extern DRUMWAV_PER_THREAD constinit int render_thread;

}  // namespace synth
