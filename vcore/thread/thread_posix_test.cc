/*
 * Starts real threads through thread_t and reads back from inside each one what the system
 * reports: its name, nice value, processor and stack size. The entry writes into an observed_t the
 * creator passed as argument, and join before each check makes those writes visible.
 */
#include "vcore/thread/thread.h"

// What Linux reports of a thread that thread_t started.

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "vcore/log/testing/message_recorder.h"
#include "vcore/thread/cpu.h"

namespace vantor::test {
namespace {

struct observed_t {
  std::string name;
  int nice = 0;
  int on_cpu = -1;
  size_t stack = 0;
};

void observe(thread_t *, void *argument) {
  auto *seen = static_cast<observed_t *>(argument);
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  seen->name = name;
  errno = 0;
  // errno is cleared first because getpriority can return -1 as a real nice value.
  seen->nice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
  seen->on_cpu = sched_getcpu();
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &seen->stack);
    pthread_attr_destroy(&attributes);
  }
}

int own_nice() {
  errno = 0;
  return getpriority(PRIO_PROCESS, 0);
}

TEST(ThreadOnPosix, SystemKnowsItsName) {
  observed_t seen;
  thread_t thread;
  thread.name = "io_pump";
  thread.start(observe, &seen);
  thread.join();
  EXPECT_EQ(seen.name, "io_pump");
}

TEST(ThreadOnPosix, LongNamesAreCutAndTheStackIsAsAsked) {
  thread_t thread;
  observed_t seen;
  thread.name = "a_rather_long_thread_name";
  thread.start(observe, &seen);
  thread.join();
  // Linux keeps 15 bytes of a name, so start cuts it to that length.
  EXPECT_EQ(seen.name, "a_rather_long_t");
  // stack_size keeps its default of 0x100000, passed as asked unless below PTHREAD_STACK_MIN.
  EXPECT_GE(seen.stack, size_t(0x100000));
}

struct priority_case_t {
  int32_t priority;
  int nice_delta;
};

class ThreadPriorityTest : public ::testing::TestWithParam<priority_case_t> {};

TEST_P(ThreadPriorityTest, NiceFollowsPriority) {
  observed_t seen;
  thread_t thread;
  thread.priority = GetParam().priority;
  thread.start(observe, &seen);
  thread.join();
  // Every negative priority maps to +1, so -1 and -7 expect the same nice as each other.
  EXPECT_EQ(seen.nice, own_nice() + GetParam().nice_delta);
}

// Raising needs privileges, so only keeping and lowering are checked here.
INSTANTIATE_TEST_SUITE_P(Priorities, ThreadPriorityTest,
                         ::testing::Values(priority_case_t{0, 0}, priority_case_t{-1, 1}, priority_case_t{-7, 1}));

TEST(ThreadOnPosix, RunsOnItsPreferredProcessor) {
  // Records messages, so a failed affinity change would show up as a warning.
  test::message_recorder_t messages{test::message_recorder_t::shut_down_system};
  cpu_t cpu;
  cpu.index = 0;
  observed_t seen;
  thread_t thread;
  thread.cpu = &cpu;
  thread.start(observe, &seen);
  thread.join();
  EXPECT_EQ(seen.on_cpu, 0);
  EXPECT_TRUE(messages.taken().empty());
}

}  // namespace
}  // namespace vantor::test
