#pragma once

// Test-only: runs a check in a forked child whose address space is capped, so
// that allocations fail for real, as on a memory-capped build agent.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "vcore/collections/traits/sanitizers.h"

#ifdef VANTOR_SANITIZED
// Sanitizer shadow memory does not fit under an address-space limit.
#define VANTOR_SKIP_UNDER_SANITIZER() GTEST_SKIP() << "address-space limits need a build without sanitizers"
#else
#define VANTOR_SKIP_UNDER_SANITIZER() (void)0
#endif

namespace vantor::test {

// The process's address space now, in bytes; 0 when it cannot be read.
inline size_t address_space_in_use() {
  FILE *status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  size_t kib = 0;
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::sscanf(line, "VmSize: %zu kB", &kib) == 1) break;
  std::fclose(status);
  return kib * 1024;
}

// Runs `body` in a child limited to its address space at the fork plus
// `headroom` bytes. Failed expectations of the child are printed by it and
// fail the test here; so does a child killed by a signal (an abort).
template <class body_t>
void expect_under_memory_limit(size_t headroom, body_t body) {
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    size_t in_use = address_space_in_use();
    rlimit limit{in_use + headroom, in_use + headroom};
    if (in_use == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    body();
    std::fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's failures above";
}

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
