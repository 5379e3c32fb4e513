/*
 * Tests the task module in a process that starts no worker threads, so a queued task runs only
 * when some thread waits for it. Submitting moves a task from new to queued, links it into its
 * priority list and releases the semaphore of the pool its priority picks. A later wait runs the
 * unstarted run on the waiting thread under that thread's run context, then sleeps while another
 * thread's run is still in progress. Most tests prime the main thread's context through the
 * fixture; the alien tests start a thread that has none.
 */
#include "vcore/thread/task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "vcore/log/testing/message_recorder.h"
#include "vcore/thread/run_context.h"

namespace vantor::test {
namespace {

// Counts its runs and records the thread and the context's current task seen during the run, then
// calls the optional extra work, so tests can check where a run happened and under which task.
class counting_task_t final : public task_t {
 public:
  std::atomic<int> runs{0};
  std::thread::id ran_on;
  task_t *context_task = nullptr;
  std::function<void()> work;

  void run() override {
    ++runs;
    ran_on = std::this_thread::get_id();
    run_context_t *context = current_run_context();
    context_task = context != nullptr ? context->task : nullptr;
    if (work) work();
  }
};

// Runs with the main thread's context installed, as the program does.
class TaskTest : public ::testing::Test {
 protected:
  void SetUp() override { threading_startup(); }
  void TearDown() override { threading_shutdown(); }
};

TEST_F(TaskTest, SubmittedTwiceIsQueuedOnce) {
  counting_task_t task;
  // task_pools is process-wide and shutdown releases only `workers` (0 here), so semaphore counts
  // build up across tests; only the difference is compared.
  uint32_t before = task_pools[task_pool_a].semaphore.available();
  submit(task_pool_a, &task);
  submit(task_pool_a, &task);
  EXPECT_EQ(task.state.load(), task_state_queued);
  // Only the first submit wins the compare-exchange from new to queued; the second returns before
  // anything is released, and pending 1 wakes 1.
  EXPECT_EQ(task_pools[task_pool_a].semaphore.available(), before + 1);
  wait(&task);
  EXPECT_EQ(task.runs.load(), 1);
}

TEST_F(TaskTest, WaitRunsAnUnrunTaskOnTheWaitingThread) {
  counting_task_t task;
  submit(&task);
  EXPECT_EQ(task.runs.load(), 0);  // no worker threads
  wait(&task);
  EXPECT_EQ(task.runs.load(), 1);
  EXPECT_EQ(task.ran_on, std::this_thread::get_id());
  EXPECT_EQ(task.context_task, &task);
  EXPECT_EQ(current_run_context()->task, nullptr);
  EXPECT_EQ(task.state.load(), task_state_collected);
  // run took pending from 1 to 0 and unlinked the task; active went 0, 1, 0.
  EXPECT_EQ(task.pending, 0);
  EXPECT_EQ(task.active, 0);
}

// pending starts at 1, so wait runs the task although it was never queued.
TEST_F(TaskTest, WaitingForATaskNeverSubmittedRunsIt) {
  counting_task_t task;
  wait(&task);
  EXPECT_EQ(task.runs.load(), 1);
  EXPECT_EQ(task.state.load(), task_state_collected);
}

// The second wait sees state 4, which is not below finished, and only stores collected again.
TEST_F(TaskTest, CollectedTaskIsNotRunAgain) {
  counting_task_t task;
  submit(&task);
  wait(&task);
  wait(&task);
  EXPECT_EQ(task.runs.load(), 1);
}

struct release_case_t {
  uint8_t pending;
  uint32_t released;
};

class SemaphoreReleaseTest : public TaskTest, public ::testing::WithParamInterface<release_case_t> {};

// Worked cases: pending 3 releases 2, pending 2 and 1 release 1, and pending 0 still releases 1.
// Afterwards wait runs once when pending is not 0 and clears the rest; with pending 0 it runs
// nothing.
TEST_P(SemaphoreReleaseTest, PendingMinusOneButAtLeastOne) {
  counting_task_t task;
  task.pending = GetParam().pending;
  // Priority 3 picks pool C, so submit goes through the executor's submit_pool_c.
  task.priority = 3;
  uint32_t before = task_pools[task_pool_c].semaphore.available();
  submit(&task);
  EXPECT_EQ(task_pools[task_pool_c].semaphore.available() - before, GetParam().released);
  wait(&task);
  // One run here and the runs not started are dropped; a task with no runs
  // pending is not run at all.
  EXPECT_EQ(task.runs.load(), GetParam().pending != 0 ? 1 : 0);
  EXPECT_EQ(task.pending, 0);
}

INSTANTIATE_TEST_SUITE_P(Pending, SemaphoreReleaseTest,
                         ::testing::Values(release_case_t{1, 1}, release_case_t{2, 1}, release_case_t{3, 2},
                                           release_case_t{0, 1}));

TEST(TaskPool, PriorityPicksThePool) {
  EXPECT_EQ(task_pool_for_priority(0), task_pool_b);
  EXPECT_EQ(task_pool_for_priority(1), task_pool_a);
  EXPECT_EQ(task_pool_for_priority(2), task_pool_a);
  EXPECT_EQ(task_pool_for_priority(3), task_pool_c);
}

TEST_F(TaskTest, IsSubmittedFromTheMomentItIsQueued) {
  counting_task_t task;
  EXPECT_FALSE(pool_executor.is_submitted(&task));
  pool_executor.submit_pool_b(&task);
  EXPECT_TRUE(pool_executor.is_submitted(&task));
  pool_executor.wait(&task);
  // is_submitted only checks state >= 1, so a collected task (state 4) still counts as submitted.
  EXPECT_TRUE(pool_executor.is_submitted(&task));
}

TEST_F(TaskTest, CancelAnswersThePreviousValue) {
  counting_task_t task;
  // The first exchange finds 0, the second finds the 1 just stored; cancel_and_wait answers the
  // same way and then collects the task.
  EXPECT_FALSE(pool_executor.cancel(&task));
  EXPECT_TRUE(pool_executor.cancel(&task));
  EXPECT_EQ(task.cancel.load(), 1);
  EXPECT_TRUE(pool_executor.cancel_and_wait(&task));
  EXPECT_EQ(task.state.load(), task_state_collected);
}

// A global, because the lambda stored in the executor table must be captureless to convert to a
// function pointer.
int finished_calls = 0;

TEST_F(TaskTest, FinishedEntryRunsAfterEveryRun) {
  task_executor_t counting = pool_executor;
  // run calls the task's executor's finished entry after each run, so this copy of the pool
  // executor counts them.
  counting.finished = [](task_t *) { ++finished_calls; };
  counting_task_t task;
  task.executor = &counting;
  finished_calls = 0;
  submit(&task);
  wait(&task);
  EXPECT_EQ(finished_calls, 1);
}

// run saves the context's task, installs its own and restores the saved one afterwards, so the
// outer task is current again once the nested wait returns.
TEST_F(TaskTest, NestedWaitRestoresTheOuterTask) {
  counting_task_t inner, outer;
  task_t *seen_after_inner = nullptr;
  outer.work = [&] {
    submit(&inner);
    wait(&inner);
    seen_after_inner = current_run_context()->task;
  };
  submit(&outer);
  wait(&outer);
  EXPECT_EQ(inner.context_task, &inner);
  EXPECT_EQ(seen_after_inner, &outer);
}

// The first thread's wait starts the run (pending 0, active 1); `started` makes sure the main
// thread waits only then, finds nothing to run, sets `waiting` and sleeps until the run ends and
// notifies.
TEST_F(TaskTest, SecondWaiterSleepsUntilTheRunEnds) {
  counting_task_t task;
  std::atomic<bool> started{false};
  task.work = [&] {
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  };
  submit(&task);
  std::thread first([&] { wait(&task); });
  while (!started.load()) std::this_thread::yield();
  wait(&task);  // the run is in progress on the other thread
  EXPECT_EQ(task.runs.load(), 1);
  EXPECT_EQ(task.state.load(), task_state_collected);
  first.join();
}

// No fixture here: the new thread has no context, so its first wait installs an alien one from the
// pool and warns; the second wait finds it installed.
TEST(TaskAlien, ThreadWithoutContextGetsOneAndAWarning) {
  test::message_recorder_t messages{test::message_recorder_t::shut_down_system};
  counting_task_t a, b;
  uint32_t in_use_before = alien_run_contexts_in_use();
  uint32_t kind = 0;
  std::thread alien([&] {
    submit(&a);
    wait(&a);
    kind = current_run_context()->kind;
    submit(&b);
    wait(&b);  // has a context now: no second warning
  });
  alien.join();
  EXPECT_EQ(kind, run_context_kind_alien);
  EXPECT_EQ(a.context_task, &a);
  EXPECT_EQ(messages.texts(),
            std::vector<std::string>{"[thread] Detected an alien thread with missing run context priming."});
  // The thread-local release object hands the pooled context back when the thread ends, before
  // join returns.
  EXPECT_EQ(alien_run_contexts_in_use(), in_use_before);  // given back when the thread ended
}

// startup installs main_context as the slot's context; shutdown clears the slot only while it
// still points there.
TEST(TaskAlien, ThreadingStartupPrimesTheMainThread) {
  threading_startup();
  run_context_t *context = current_run_context();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->magic, run_context_magic);
  EXPECT_EQ(context->kind, run_context_kind_alien);
  EXPECT_EQ(context->task, nullptr);
  threading_shutdown();
  EXPECT_EQ(current_run_context(), nullptr);
}

// Priority 4 is past the four lists, so list_of stops the process while submit appends the task;
// the message system is set up inside the statement so the report can be printed and matched.
TEST(TaskDeathTest, PriorityOutsideTheFourListsStops) {
  counting_task_t task;
  task.priority = 4;
  EXPECT_DEATH(
      {
        message_system_startup();
        console_handler_startup();
        submit(task_pool_a, &task);
      },
      "vcore/thread/task\\(.+\\): .*: Task priority out of range\\.");
}

}  // namespace
}  // namespace vantor::test
