// DRUMWAV_UNDER_ASAN is defined in a build with AddressSanitizer, with gcc
// or clang. Its shadow memory reserves terabytes of address space, so no
// program of the build starts under a limit on it: the tests that set one
// are left out there.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define DRUMWAV_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRUMWAV_UNDER_ASAN 1
#endif
#endif
