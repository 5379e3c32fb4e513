/*
 * Checks what thread_t does on every platform. start runs the entry on a new thread with the given
 * argument and with a run context that belongs to that thread and is cleared when the entry
 * returns. join waits and drops the handle, and a processor that cannot be set only warns.
 */
#include "vcore/thread/thread.h"

#include <gtest/gtest.h>

#include <string>

#include "vcore/log/testing/message_recorder.h"
#include "vcore/thread/cpu.h"

// What every platform's thread keeps; what the system reports of a thread
// (name, priority, processor, stack) is checked in thread_<platform>_test.cc.

namespace vantor::test {
namespace {

// What observe saw from inside the started thread, read by the test after join.
struct observed_t {
  void *argument = nullptr;
  run_context_t context;
  bool context_is_own = false;
};

void observe(thread_t *thread, void *argument) {
  auto *seen = static_cast<observed_t *>(argument);
  seen->argument = argument;
  // Copied rather than pointed at, because the thread's context is cleared once the entry returns.
  seen->context = *current_run_context();
  seen->context_is_own = current_run_context() == &thread->context;
}

TEST(Thread, RunsEntryWithItsOwnContext) {
  observed_t seen;
  thread_t thread;
  thread.name = "io_pump";
  thread.priority = 0;
  thread.start(observe, &seen);
  // The handle exists only between start and join.
  ASSERT_NE(thread.handle, nullptr);
  thread.join();
  EXPECT_EQ(thread.handle, nullptr);
  EXPECT_EQ(seen.argument, &seen);
  EXPECT_TRUE(seen.context_is_own);
  EXPECT_EQ(seen.context.magic, run_context_magic);
  EXPECT_EQ(seen.context.kind, run_context_kind_thread);
  EXPECT_EQ(seen.context.owner, &thread);
  EXPECT_EQ(seen.context.task, nullptr);
  EXPECT_EQ(thread.context.magic, 0u);  // cleared when the entry returned
  // The testing thread does not take the started thread's context as its own.
  EXPECT_EQ(current_run_context() == &thread.context, false);
}

TEST(Thread, Defaults) {
  thread_t thread;
  EXPECT_STREQ(thread.name, "VantorThread");
  EXPECT_EQ(thread.stack_size, 0x100000u);
  EXPECT_EQ(thread.priority, -1);
  EXPECT_EQ(thread.handle, nullptr);
}

TEST(Thread, PriorityMapping) {
  EXPECT_EQ(nice_delta_for_priority(1), -2);
  EXPECT_EQ(nice_delta_for_priority(0), 0);
  EXPECT_EQ(nice_delta_for_priority(-1), 1);
}

TEST(Thread, ProcessorThatCannotBeSetWarnsAndRuns) {
  test::message_recorder_t messages{test::message_recorder_t::shut_down_system};
  cpu_t cpu;
  // An index no processor has; on Windows it fails the MAXIMUM_PROCESSORS check, and the entry
  // must still run.
  cpu.index = 100000;
  observed_t seen;
  thread_t thread;
  thread.cpu = &cpu;
  thread.start(observe, &seen);
  thread.join();
  EXPECT_EQ(seen.argument, &seen);
  EXPECT_EQ(messages.texts(), std::vector<std::string>{"[thread] Failed to alter thread CPU affinity."});
}

TEST(Thread, FirstProcessorIsAcceptedWithoutWarning) {
  test::message_recorder_t messages{test::message_recorder_t::shut_down_system};
  cpu_t cpu;
  cpu.index = 0;
  observed_t seen;
  thread_t thread;
  thread.cpu = &cpu;
  thread.start(observe, &seen);
  thread.join();
  EXPECT_EQ(seen.argument, &seen);
  EXPECT_TRUE(messages.taken().empty());
}

}  // namespace
}  // namespace vantor::test
