#pragma once

// Test-only: runs a check in a child whose address space is capped, so that
// allocations fail for real, as on a memory-capped build agent.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <functional>

#include "vcore/collections/traits/sanitizers.h"

#ifdef VANTOR_SANITIZED
// Sanitizer shadow memory does not fit under an address-space limit.
#define VANTOR_SKIP_UNDER_SANITIZER() GTEST_SKIP() << "address-space limits need a build without sanitizers"
#else
#define VANTOR_SKIP_UNDER_SANITIZER() (void)0
#endif

namespace vantor::test {

// Runs `body` in a child limited to its address space at the start plus
// `headroom` bytes. Failed expectations of the child are printed by it and
// fail the test here; so does a child killed by a signal (an abort). Where
// the platform has no such limit the calling test is skipped with the reason.
void expect_under_memory_limit(size_t headroom, const std::function<void()> &body);

// Every small block malloc still gives, chained through the blocks themselves,
// so that even a few bytes cannot be had until release_blocks.
inline void *exhaust_heap() {
  void *chain = nullptr;
  for (size_t size = 1 << 20; size >= sizeof(void *); size /= 2)
    while (void *block = std::malloc(size)) {
      *static_cast<void **>(block) = chain;
      chain = block;
    }
  return chain;
}

inline void release_blocks(void *chain) {
  while (chain != nullptr) {
    void *next = *static_cast<void **>(chain);
    std::free(chain);
    chain = next;
  }
}

}  // namespace vantor::test
