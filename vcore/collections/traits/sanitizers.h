#pragma once

// VANTOR_SANITIZED is defined in builds under AddressSanitizer,
// ThreadSanitizer or MemorySanitizer, with GCC or clang;
// VANTOR_ADDRESS_SANITIZED under AddressSanitizer alone.

#if defined(__SANITIZE_ADDRESS__)
#define VANTOR_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTOR_ADDRESS_SANITIZED 1
#endif
#endif

#if defined(VANTOR_ADDRESS_SANITIZED) || defined(__SANITIZE_THREAD__)
#define VANTOR_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VANTOR_SANITIZED 1
#endif
#endif
