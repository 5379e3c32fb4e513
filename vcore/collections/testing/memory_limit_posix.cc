/*
 * POSIX side of expect_under_memory_limit. It forks, caps the child's address space with RLIMIT_AS
 * at its current VmSize plus headroom, runs the body there, and turns the child's exit status into
 * this test's result.
 */
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "vcore/collections/testing/memory_limit_test_util.h"

namespace vantor::test {

// The process's address space now, in bytes; 0 when it cannot be read.
static size_t address_space_in_use() {
  FILE *status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  size_t kib = 0;
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::sscanf(line, "VmSize: %zu kB", &kib) == 1) break;
  std::fclose(status);
  return kib * 1024;
}

void expect_under_memory_limit(size_t headroom, const std::function<void()> &body) {
  // Flushing before fork keeps buffered output from being printed by both processes.
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    size_t in_use = address_space_in_use();
    rlimit limit{in_use + headroom, in_use + headroom};
    // Exit code 3 when the limit cannot be read or set, which fails the parent's exit-status
    // check.
    if (in_use == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    body();
    std::fflush(nullptr);
    // _exit skips the exit handlers and destructors of the state the child copied from the parent.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's failures above";
}

}  // namespace vantor::test
