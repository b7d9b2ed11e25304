// Marks a function whose loops the compiler may also build for AVX2, the
// version being chosen once at run time from the processor. Both versions
// perform the same IEEE operations (no contraction into fused multiply-adds),
// so the output does not depend on which one runs.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define DRUMWAV_WIDE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define DRUMWAV_WIDE_CLONES
#endif
