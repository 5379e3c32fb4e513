#include "vcore/thread/task.h"

#include <condition_variable>
#include <mutex>

#include "vcore/collections/lists/intrusive_list.h"
#include "vcore/fatal/fatal_error.h"
#include "vcore/log/message.h"
#include "vcore/thread/run_context.h"

namespace vantor {

task_pool_t task_pools[3];

namespace {

using task_list_t = intrusive_list_t<task_t>;

// Guards the priority lists, `pending`, `active` and `waiting` of every task.
std::mutex task_lock;
std::condition_variable task_finished;
task_list_t priority_lists[4];

task_list_t &list_of(task_t *task) {
  if (task->priority > 3) VANTOR_FATAL("Task priority out of range.");
  return priority_lists[task->priority];
}

void append(task_t *task) { list_of(task).push_back(task); }

// A task that was never submitted is in no list; taking it out does nothing.
void unlink(task_t *task) { list_of(task).remove(task); }

// Entered and left with `guard` holding the task lock; the work runs without it.
void run(task_t *task, std::unique_lock<std::mutex> &guard) {
  if (--task->pending == 0) unlink(task);
  ++task->active;
  task->state.store(task_state_running, std::memory_order_seq_cst);
  guard.unlock();

  run_context_t *context = current_run_context();
  if (context == nullptr) {
    context = install_alien_run_context();
    msg_warning("[thread] Detected an alien thread with missing run context priming.");
  }
  task_t *outer = context->task;
  context->task = task;
  task->run();
  context->task = outer;

  task->executor->finished(task);

  guard.lock();
  if (task->pending != 0) {
    // Runs not started yet are dropped.
    task->pending = 0;
    unlink(task);
  }
  if (--task->active == 0) {
    task->state.store(task_state_finished, std::memory_order_seq_cst);
    if (task->waiting != 0) {
      task->waiting = 0;
      task_finished.notify_all();
    }
  }
}

void submit_pool_a(task_t *task) { submit(task_pool_a, task); }
void submit_pool_b(task_t *task) { submit(task_pool_b, task); }
void submit_pool_c(task_t *task) { submit(task_pool_c, task); }
void wait_entry(task_t *task) { wait(task); }
bool cancel_entry(task_t *task) { return task->cancel.exchange(1, std::memory_order_seq_cst) != 0; }
bool cancel_and_wait_entry(task_t *task) {
  bool was = cancel_entry(task);
  wait(task);
  return was;
}
bool is_submitted_entry(task_t *task) { return task->state.load(std::memory_order_seq_cst) >= task_state_queued; }
void finished_entry(task_t *) {}

}  // namespace

const task_executor_t pool_executor = {submit_pool_a, submit_pool_b,         submit_pool_c,      wait_entry,
                                       cancel_entry,  cancel_and_wait_entry, is_submitted_entry, finished_entry};

task_pool_id_t task_pool_for_priority(uint8_t priority) {
  if (priority == 0) return task_pool_b;
  if (priority == 3) return task_pool_c;
  return task_pool_a;
}

void submit(task_pool_id_t pool, task_t *task) {
  int32_t expected = task_state_new;
  if (!task->state.compare_exchange_strong(expected, task_state_queued, std::memory_order_seq_cst)) return;
  uint32_t wake;
  {
    std::lock_guard<std::mutex> guard(task_lock);
    append(task);
    wake = task->pending > 1 ? task->pending - 1u : 1u;
  }
  task_pools[pool].semaphore.release(wake);
}

void submit(task_t *task) {
  switch (task_pool_for_priority(task->priority)) {
    case task_pool_a: task->executor->submit_pool_a(task); break;
    case task_pool_b: task->executor->submit_pool_b(task); break;
    case task_pool_c: task->executor->submit_pool_c(task); break;
  }
}

void wait(task_t *task) {
  if (task->state.load(std::memory_order_seq_cst) < task_state_finished) {
    std::unique_lock<std::mutex> guard(task_lock);
    if (task->pending != 0) run(task, guard);
    while (task->active != 0) {
      task->waiting = 1;
      task_finished.wait(guard);
    }
  }
  task->state.store(task_state_collected, std::memory_order_seq_cst);
}

void task_pools_shutdown() {
  // No pool has worker threads in this program, so there is nobody to wake or
  // wait for; a pool that had some would release them here.
  for (task_pool_t &pool : task_pools) {
    pool.semaphore.release(pool.workers);
    pool.workers = 0;
  }
}

}  // namespace vantor
