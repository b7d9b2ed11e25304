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
