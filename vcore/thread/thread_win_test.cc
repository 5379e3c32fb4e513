#include <windows.h>

#include <gtest/gtest.h>

#include "vcore/thread/thread.h"

// What Windows reports of a thread that thread_t started.

namespace vantor::test {
namespace {

void observe_priority(thread_t *, void *argument) {
  *static_cast<int *>(argument) = GetThreadPriority(GetCurrentThread());
}

struct priority_case_t {
  int32_t priority;
  int expected;
};

class ThreadPriorityOnWindowsTest : public ::testing::TestWithParam<priority_case_t> {};

// Windows lets a process raise its own threads, so all three are checked.
TEST_P(ThreadPriorityOnWindowsTest, ThreadPriorityFollowsPriority) {
  int seen = THREAD_PRIORITY_ERROR_RETURN;
  thread_t thread;
  thread.priority = GetParam().priority;
  thread.start(observe_priority, &seen);
  thread.join();
  EXPECT_EQ(seen, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Priorities, ThreadPriorityOnWindowsTest,
                         ::testing::Values(priority_case_t{0, THREAD_PRIORITY_NORMAL},
                                           priority_case_t{-1, THREAD_PRIORITY_BELOW_NORMAL},
                                           priority_case_t{-7, THREAD_PRIORITY_BELOW_NORMAL},
                                           priority_case_t{1, THREAD_PRIORITY_HIGHEST}));

}  // namespace
}  // namespace vantor::test
