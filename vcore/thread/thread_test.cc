#include "vcore/thread/thread.h"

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
  void *argument = nullptr;
  run_context_t context;
  bool context_is_own = false;
  std::string name;
  int nice = 0;
  int on_cpu = -1;
  size_t stack = 0;
};

void observe(thread_t *thread, void *argument) {
  auto *seen = static_cast<observed_t *>(argument);
  seen->argument = argument;
  seen->context = *current_run_context();
  seen->context_is_own = current_run_context() == &thread->context;
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  seen->name = name;
  errno = 0;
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

TEST(Thread, RunsEntryWithItsOwnContext) {
  observed_t seen;
  thread_t thread;
  thread.name = "io_pump";
  thread.priority = 0;
  thread.start(observe, &seen);
  ASSERT_NE(thread.handle, nullptr);
  thread.join();
  EXPECT_EQ(thread.handle, nullptr);
  EXPECT_EQ(seen.argument, &seen);
  EXPECT_TRUE(seen.context_is_own);
  EXPECT_EQ(seen.context.magic, run_context_magic);
  EXPECT_EQ(seen.context.kind, run_context_kind_thread);
  EXPECT_EQ(seen.context.owner, &thread);
  EXPECT_EQ(seen.context.task, nullptr);
  EXPECT_EQ(seen.name, "io_pump");
  EXPECT_EQ(thread.context.magic, 0u);  // cleared when the entry returned
}

TEST(Thread, DefaultsAndLongNames) {
  thread_t thread;
  EXPECT_STREQ(thread.name, "VantorThread");
  EXPECT_EQ(thread.stack_size, 0x100000u);
  EXPECT_EQ(thread.priority, -1);
  observed_t seen;
  thread.name = "a_rather_long_thread_name";
  thread.start(observe, &seen);
  thread.join();
  EXPECT_EQ(seen.name, "a_rather_long_t");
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
  EXPECT_EQ(seen.nice, own_nice() + GetParam().nice_delta);
}

// Raising needs privileges, so only keeping and lowering are checked here.
INSTANTIATE_TEST_SUITE_P(Priorities, ThreadPriorityTest,
                         ::testing::Values(priority_case_t{0, 0}, priority_case_t{-1, 1}, priority_case_t{-7, 1}));

TEST(Thread, PriorityMapping) {
  EXPECT_EQ(nice_delta_for_priority(1), -2);
  EXPECT_EQ(nice_delta_for_priority(0), 0);
  EXPECT_EQ(nice_delta_for_priority(-1), 1);
}

TEST(Thread, RunsOnItsPreferredProcessor) {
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

TEST(Thread, ProcessorThatCannotBeSetWarnsAndRuns) {
  test::message_recorder_t messages{test::message_recorder_t::shut_down_system};
  cpu_t cpu;
  cpu.index = 100000;
  observed_t seen;
  thread_t thread;
  thread.cpu = &cpu;
  thread.start(observe, &seen);
  thread.join();
  EXPECT_EQ(seen.argument, &seen);
  EXPECT_EQ(messages.texts(), std::vector<std::string>{"[thread] Failed to alter thread CPU affinity."});
}

}  // namespace
}  // namespace vantor::test
