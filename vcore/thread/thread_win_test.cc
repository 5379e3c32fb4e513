#include <windows.h>

#include <gtest/gtest.h>

#include "vcore/thread/thread.h"
#include "vcore/thread/thread_win.h"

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

void do_nothing(thread_t *, void *) {}

DWORD WINAPI refuse_resume(HANDLE) { return DWORD(-1); }

// A thread that cannot be resumed would never run, and whoever joins it would
// wait for ever: it stops the process as a thread that could not be made.
// (Left unjoined here, so that a start that goes on fails the test rather
// than hanging it.)
TEST(ThreadOnWindowsDeathTest, AThreadThatCannotBeResumedStopsTheProcess) {
  EXPECT_DEATH(
      {
        thread_resume = refuse_resume;
        auto *thread = new thread_t;
        thread->start(do_nothing, nullptr);
      },
      "Failed to create thread");
}

}  // namespace
}  // namespace vantor::test
