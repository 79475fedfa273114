// Whether this translation unit is built with AddressSanitizer, whichever
// compiler builds it: gcc says so through __SANITIZE_ADDRESS__, clang only
// through __has_feature(address_sanitizer). Code that poisons memory, fences
// blocks or shows the leak checker memory of its own tests
// `#if PW_ADDRESS_SANITIZER`, so that the clang fuzzing builds check what
// the gcc test builds check.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define PW_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PW_ADDRESS_SANITIZER 1
#endif
#endif

#if !defined(PW_ADDRESS_SANITIZER)
#define PW_ADDRESS_SANITIZER 0
#endif
