// Whether this test binary runs under AddressSanitizer, which slows every
// program it starts several times over.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QUELTA_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUELTA_UNDER_ASAN 1
#endif
#endif
