#include "vcore/collections/testing/memory_limit_test_util.h"

namespace vantor::test {

// Windows has no address-space limit for a process (RLIMIT_AS); a job object
// caps committed memory only for a whole child process, and there is no
// fork to run `body` in one.
void expect_under_memory_limit(size_t, const std::function<void()> &) {
  GTEST_SKIP() << "Windows has no address-space limit (RLIMIT_AS) to make allocations fail in a forked child";
}

}  // namespace vantor::test
